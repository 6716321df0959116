#pragma once
// The self-test query for one day and the reading of the device's answer to it.
#include "certificates/SelfTestRecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <vector>

namespace kx {

// ddmmyy of a day, each part two digits.
QByteArray SelfTestDateKey(const QDate& day);
// "dd/mm/yy" of a day, always with "/" (the device reads no other separator).
QString SelfTestDateText(const QDate& day);
// "#DD" (or "#ND" for a model caption that holds "ND" or "nd"), then the day as first and last
// date: #DD05/12/26:05/12/26. No line end.
QByteArray SelfTestQueryCommand(const QString& modelCaption, const QDate& day);

enum class SelfTestOutcome {
    Passed,     // at least one passed test of the day
    NotFound,   // no record of the day told anything
    Failed,     // locator: the last record of the day said "F"
    NoPassGood, // "G": no pass recorded, but the last result was good
    Bad,        // "B"
    Unknown,    // another letter: the data may be corrupted
    Empty,      // nothing before the end mark
};

struct SelfTestReading {
    SelfTestOutcome outcome = SelfTestOutcome::NotFound;
    // Locator: the passed test. Transmitter: every passed test of the day, in the answer's order.
    std::vector<SelfTestTime> passes;
};

// Reads the answer up to its end mark (character 26). A locator's records of the day decide by
// their self-test letters: the first "P" wins, else the last letter read. A transmitter's passed
// self-tests of the day are all listed. Records of other days are passed over.
SelfTestReading ReadSelfTestCapture(const QByteArray& capture, bool transmitter, const QByteArray& dateKey);

// What the user is told about a reading that made no certificate.
struct SelfTestReport {
    QString message;      // message box; empty for none
    QString flash;        // status line, flashed 10 times; empty clears the status line
};
SelfTestReport ReportFor(SelfTestOutcome outcome);

inline const QString kNoPassFlash =
    QStringLiteral("A pass was not found for that date. Certificate NOT retrieved.");

} // namespace kx
