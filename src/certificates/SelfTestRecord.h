#pragma once
// What the certificates need of one device record: its date and time, and its self-test result.
// Kept to these few columns on purpose; the full record decoding lives with the data views.
//
// Locator record: DDMMYY (1-6), HHMMSS (7-12), self-test letter at column 32.
// Transmitter or signal generator record: DDMMYYHHMMSS (1-12), event code (13, "1" is a
// self-test), status nibble (14), data byte (15-16, the failure bits: "00" is a pass).
#include <QByteArray>
#include <QString>

namespace kx {

// A test's date and time, written from the record's own digits: "DD/MM/YY" and "HH:MM:SS".
struct SelfTestTime {
    QString date;
    QString time;
    bool operator==(const SelfTestTime&) const = default;
};

// The record's first six characters (DDMMYY), the key a day is matched by.
QByteArray RecordDayKey(const QByteArray& line);
// The date and time of a record; empty texts when the line is too short to hold them.
SelfTestTime RecordTestTime(const QByteArray& line);
// A locator record's self-test letter (column 32), or 0 when the line is shorter.
char LocatorSelfTestLetter(const QByteArray& line);
// A transmitter or signal generator record that logs a passed self-test.
bool IsPassedTransmitterSelfTest(const QByteArray& line);

} // namespace kx
