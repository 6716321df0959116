#pragma once
// The line-end styles a data file may come in, for the tests of every reader that splits lines:
// CR LF as the devices write it, CR alone, LF alone, and mixtures. Each reader must read the same
// lines from each.
#include <QByteArray>

#include <vector>

namespace kx::test {

struct LineEndStyle {
    const char* name;
    std::vector<QByteArray> ends; // used in turn, line after line
};

inline std::vector<LineEndStyle> LineEndStyles()
{
    return {
        {"CR LF", {"\r\n"}},
        {"CR", {"\r"}},
        {"LF", {"\n"}},
        {"CR, LF and CR LF in turn", {"\r", "\n", "\r\n"}},
        {"LF, CR LF and CR in turn", {"\n", "\r\n", "\r"}},
    };
}

// The lines, each followed by the style's next line end. In a mixture an empty line after a CR
// would read as the LF of a CR LF: the lines given hold something.
inline QByteArray JoinLines(const std::vector<QByteArray>& lines, const LineEndStyle& style)
{
    QByteArray out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + style.ends[i % style.ends.size()];
    return out;
}

// A data file: identity line, records and the end mark, in that style.
inline QByteArray DataFileIn(const LineEndStyle& style, const QByteArray& identity, const std::vector<QByteArray>& records)
{
    std::vector<QByteArray> lines{identity};
    lines.insert(lines.end(), records.begin(), records.end());
    return JoinLines(lines, style) + "\x1A" + style.ends.front();
}

} // namespace kx::test
