#pragma once
// Data files for the data view tests: written as a transfer writes them, and read into a store.
#include "common/Files.h"
#include "records/RecordStore.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace kxtest {

using Lines = std::vector<QByteArray>;

// The identity line, the records and the end mark, CR LF after each.
inline QByteArray DataFileBytes(const QByteArray& identity, const Lines& records)
{
    QByteArray out = identity + "\r\n";
    for (const QByteArray& r : records) out += r + "\r\n";
    return out + "\x1A\r\n";
}

inline kx::records::RecordStorePtr StoreOf(const QByteArray& identity, const Lines& records)
{
    kx::records::LoadOptions quiet;
    quiet.useDefaultLog = false;
    kx::records::LoadResult r = kx::records::BuildRecordStore(DataFileBytes(identity, records), "test", quiet);
    EXPECT_TRUE(r.store) << r.error.toStdString();
    return r.store;
}

// A locator record of the short layout (32 characters): date DDMMYY, time HHMMSS, then the mode,
// frequency, bargraph, sensitivity, measurement, depth and self-test columns given.
inline QByteArray Loc(const char* ddmmyy, const char* hhmmss, char mode = '1', const char* bar = "15",
                      const char* sens = "128", char selfTest = 'P')
{
    QByteArray r = QByteArray(ddmmyy) + hhmmss + mode + '1' + bar + sens + "1123" + "00+00+00" + selfTest;
    return r;
}

// A transmitter record: DDMMYYHHMMSS, event, status, data byte.
inline QByteArray Tx(const char* ddmmyy, const char* hhmmss, char event, char status = '0', const char* data = "00")
{
    return QByteArray(ddmmyy) + hhmmss + event + status + data;
}

} // namespace kxtest
