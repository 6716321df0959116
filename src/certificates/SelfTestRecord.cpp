/*
 * Reads a record's fields at fixed 0-based offsets, so the header's column 32 is index 31 here and
 * columns 1-12 are indexes 0-11.
 */
#include "certificates/SelfTestRecord.h"

namespace kx {

QByteArray RecordDayKey(const QByteArray& line) { return line.left(6); }

SelfTestTime RecordTestTime(const QByteArray& line)
{
    if (line.size() < 12) return {};
    auto pairs = [&](int at, char sep) {
        return QString::fromLatin1(line.mid(at, 2) + sep + line.mid(at + 2, 2) + sep + line.mid(at + 4, 2));
    };
    // "051226101530" gives "05/12/26" and "10:15:30".
    return {pairs(0, '/'), pairs(6, ':')};
}

char LocatorSelfTestLetter(const QByteArray& line) { return line.size() >= 32 ? line[31] : '\0'; }

bool IsPassedTransmitterSelfTest(const QByteArray& line)
{
    return line.size() >= 16 && line[12] == '1' && line.mid(14, 2) == "00";
}

} // namespace kx
