#pragma once
// Extended Tektronix hexadecimal records, the test side: building records and reading one back.
//
// A record is "%", two digits of length (the characters after "%"), the type ("6" data, "8"
// termination), two digits of checksum (the sum of the digit values of every character after "%"
// except the checksum's own two, modulo 256), the count of address digits, the address and, for
// data records, the data bytes as two digits each.
//
// This is deliberately separate from the program's own image checker, so that the two are written
// against the format and not against each other.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace kx::fwgen {

// A record with its length and checksum filled in; eight address digits.
QByteArray TekRecord(char type, std::uint32_t address, const QByteArray& data = {});

struct TekRecordInfo {
    bool ok = false;
    QString error;           // why not, when not ok
    char type = 0;
    std::uint32_t address = 0;
    int dataBytes = 0;
};
// Reads one record (no line end) and checks its length and checksum.
TekRecordInfo ReadTekRecord(const QByteArray& line);

// A synthetic image laid out like the locator's: dataRecords - 1 records of 32 bytes, one of 28,
// addresses rising from start without a gap, the termination record (address start) last.
// The bytes come from seed. Never meant for a real locator.
std::vector<QByteArray> SyntheticImage(int dataRecords, std::uint32_t start = 0x00010000, std::uint32_t seed = 1);

} // namespace kx::fwgen
