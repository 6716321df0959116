#pragma once
// Small data files for the chart tests, built line by line.
#include "records/RecordStore.h"

#include <QByteArray>
#include <QStringList>

namespace kxtest {

// A 32-character locator record of a date (ddmmyy), a time (hhmmss) and a mode digit.
inline QByteArray LocLine(const QByteArray& date, const QByteArray& time, char mode)
{
    return date + time + mode + QByteArray("115128112300+00-00P");
}

// A transmitter record: date, time, event code, status nibble, data byte.
inline QByteArray TxLine(const QByteArray& date, const QByteArray& time, char event, char status,
                         const QByteArray& data = "00")
{
    return date + time + event + status + data;
}

inline kx::records::RecordStorePtr Store(const QByteArray& header, const QList<QByteArray>& lines)
{
    QByteArray bytes = header + "\r\n";
    for (const QByteArray& l : lines) bytes += l + "\r\n";
    bytes += "\x1A\r\n";
    kx::records::LoadOptions options;
    options.useDefaultLog = false;
    return kx::records::BuildRecordStore(bytes, "test.kdf", options).store;
}

} // namespace kxtest
