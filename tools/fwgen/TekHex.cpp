/*
 * Builds and reads back Extended Tektronix records for test images. ReadTekRecord recomputes the
 * length and checksum exactly as TekRecord fills them in, checks the fields in order and stops at
 * the first fault; SyntheticImage chains TekRecord calls into an image with no address gaps.
 */
#include "TekHex.h"

#include <random>

namespace kx::fwgen {

namespace {

// Lower-case hex returns -1, so ReadTekRecord rejects it, while Hex always writes upper case.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QByteArray Hex(std::uint32_t v, int digits)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(digits, '0');
}

} // namespace

QByteArray TekRecord(char type, std::uint32_t address, const QByteArray& data)
{
    // Type, two checksum places, address-digit count, address, data.
    const QByteArray body = QByteArray(1, type) + "00" + "8" + Hex(address, 8) + data.toHex().toUpper();
    // The length counts its own two digits plus the body: a 32-byte data record has 1+2+1+8+64 =
    // 76 body characters, so 78, written 4E.
    QByteArray rec = "%" + Hex(std::uint32_t(body.size() + 2), 2) + body;
    int sum = 0;
    for (qsizetype i = 1; i < rec.size(); ++i)
        if (i != 4 && i != 5) sum += DigitValue(rec[i]);
    const QByteArray check = Hex(std::uint32_t(sum % 256), 2);
    rec[4] = check[0];
    rec[5] = check[1];
    return rec;
}

TekRecordInfo ReadTekRecord(const QByteArray& line)
{
    TekRecordInfo r;
    auto fail = [&r](const QString& why) {
        r.error = why;
        return r;
    };
    if (line.size() < 7 || line[0] != '%') return fail("not a record");
    for (qsizetype i = 1; i < line.size(); ++i)
        if (DigitValue(line[i]) < 0) return fail("character " + QString::number(i + 1) + " is not a digit");
    const int length = DigitValue(line[1]) * 16 + DigitValue(line[2]);
    if (length != line.size() - 1) return fail("length field " + QString::number(length) + ", record has " +
                                               QString::number(line.size() - 1));
    int sum = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        if (i != 4 && i != 5) sum += DigitValue(line[i]);
    if (sum % 256 != DigitValue(line[4]) * 16 + DigitValue(line[5])) return fail("bad checksum");
    r.type = line[3];
    if (r.type != '6' && r.type != '8') return fail("unknown type");
    const int digits = DigitValue(line[6]);
    // An address-digit count of 0, or of 9 to F, is refused, which keeps the parsed address within
    // 32 bits.
    if (digits < 1 || digits > 8 || line.size() < 7 + digits) return fail("bad address");
    r.address = std::uint32_t(line.mid(7, digits).toULong(nullptr, 16));
    const qsizetype dataChars = line.size() - 7 - digits;
    if (dataChars % 2 != 0) return fail("odd data");
    if (r.type == '8' && dataChars != 0) return fail("data in termination record");
    r.dataBytes = int(dataChars / 2);
    r.ok = true;
    return r;
}

std::vector<QByteArray> SyntheticImage(int dataRecords, std::uint32_t start, std::uint32_t seed)
{
    std::vector<QByteArray> lines;
    std::mt19937 rng(seed);
    std::uint32_t address = start;
    for (int i = 0; i < dataRecords; ++i) {
        // Every record carries 32 bytes except the last, which carries 28.
        QByteArray data(i + 1 == dataRecords ? 28 : 32, '\0');
        for (char& c : data) c = char(rng() & 0xFF);
        lines.push_back(TekRecord('6', address, data));
        // Addresses follow with no gap: from 0x10000, records start at 0x10000, 0x10020, 0x10040.
        address += std::uint32_t(data.size());
    }
    lines.push_back(TekRecord('8', start));
    return lines;
}

} // namespace kx::fwgen
