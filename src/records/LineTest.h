#pragma once
// The record line tests: whether a line of a data file is a locator or a transmitter record at
// all, before any of its fields is decoded. Header-only and free of other areas, as the data file
// container's own readers test lines too.
#include <QByteArrayView>
#include <QStringView>

namespace kx::records {

inline constexpr qsizetype kShortestLocatorLine = 32;
inline constexpr qsizetype kTransmitterLineLength = 16;

namespace line_test_detail {
template <typename Ch> constexpr bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }
template <typename Ch> constexpr bool IsUpperHex(Ch c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

template <typename View> bool LocatorLine(View line)
{
    if (line.size() < kShortestLocatorLine) return false;
    for (auto c : line) {
        const bool ok = IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

template <typename View> bool TransmitterLine(View line)
{
    if (line.size() != kTransmitterLineLength) return false;
    for (qsizetype i = 0; i < kTransmitterLineLength; ++i)
        if (!(i < 12 ? IsDigit(line[i]) : IsUpperHex(line[i]))) return false;
    return true;
}
} // namespace line_test_detail

// A line with nothing on it, as LF CR line ends or a double-spaced file leave between the lines:
// no record, and no lost record either. Every count of the lines left out as no records (the
// record store's, the CSV's, the KML's) passes over it, so that all of them agree.
inline bool IsEmptyLine(QByteArrayView line) { return line.isEmpty(); }

// The locator line test: at least 32 characters, each one of 0-9, A-Z, a-z, "+", "-" and ".".
inline bool IsLocatorRecordLine(QByteArrayView line) { return line_test_detail::LocatorLine(line); }
inline bool IsLocatorRecordLine(QStringView line) { return line_test_detail::LocatorLine(line); }

// The transmitter line test: exactly 16 characters, 12 decimal digits, then 4 upper-case
// hexadecimal digits.
inline bool IsTransmitterRecordLine(QByteArrayView line) { return line_test_detail::TransmitterLine(line); }
inline bool IsTransmitterRecordLine(QStringView line) { return line_test_detail::TransmitterLine(line); }

} // namespace kx::records
