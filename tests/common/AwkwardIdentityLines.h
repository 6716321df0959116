#pragma once
// First lines that are awkward to read, for the tests of every reader of a data file's identity
// line: what the rules make of each. `identity`: user, model and serial are taken from it (the
// exports and the survey index use it). `readable`: a device could have written it, so Open takes
// the file. A line longer than the longest identity line is neither.
#include <QByteArray>

#include <vector>

namespace kx::test {

struct AwkwardIdentityLine {
    const char* name;
    QByteArray line;
    bool identity;
    bool readable;
    QByteArray user, model, serial; // when identity
};

inline std::vector<AwkwardIdentityLine> AwkwardIdentityLines()
{
    const QByteArray u32(32, 'u'), u33(33, 'u');
    return {
        {"20 MB of commas", QByteArray(20 << 20, ','), false, false, {}, {}, {}},
        {"a user field of a megabyte", QByteArray(1 << 20, 'u') + ",ARQ4,123", false, false, {}, {}, {}},
        {"one character past the longest identity line", "T," + u33 + ",EVN12345,87654321", false, false, {}, {}, {}},
        {"too many fields", QByteArray(40, ',') + "ARQ4,123", true, false, QByteArray(39, ','), "ARQ4", "123"},
        {"commas in the user name", "a,b,c,d,e,f,g,ARQ4,123", true, true, "a,b,c,d,e,f,g", "ARQ4", "123"},
        {"a user one past its limit", u33 + ",ARQ4ABCD,12345678", true, false, u33, "ARQ4ABCD", "12345678"},
        {"a model one past its limit", "u,ARQ4ABCDE,1", true, false, "u", "ARQ4ABCDE", "1"},
        {"locator fields at their limits", u32 + ",ARQ4ABCD,12345678", true, true, u32, "ARQ4ABCD", "12345678"},
        {"transmitter fields at their limits", "T," + u32 + ",EVN12345,87654321", true, true, u32, "EVN12345",
         "87654321"},
    };
}

// A 57-character locator record with a position (51 30' N, 0 15' W) on 05/03/19 at 12:00:00.
inline QByteArray PositionedRecord() { return "0503191200001812345167890000P0005130.00000N00015.00000W00"; }

// The identity line, that record, and the end mark.
inline QByteArray FileWithIdentityLine(const QByteArray& line)
{
    return line + "\r\n" + PositionedRecord() + "\r\n\x1A\r\n";
}

} // namespace kx::test
