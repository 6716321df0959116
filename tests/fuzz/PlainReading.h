#pragma once
// A plain reading of a record line's date, time and GPS field, written out here from the column
// layout alone, so that the targets hold the program's decoders against something other than
// themselves: a day read as the month, or a west longitude read as east, differs from it.
//
// Columns (from 1): 1-6 DDMMYY, 7-12 HHMMSS; 33-42 the latitude "ddmm.mmmmm", 43 "N" or "S";
// 44-54 the longitude "dddmm.mmmmm", 55 "E" or "W".
#include <QByteArrayView>
#include <QDate>

#include <algorithm>
#include <cstdint>

namespace plain {

inline int Digit(QByteArrayView line, qsizetype at)
{
    return at < line.size() && line[at] >= '0' && line[at] <= '9' ? line[at] - '0' : -1;
}

// Two digits from `at` as a number; -1 unless both are there.
inline int Two(QByteArrayView line, qsizetype at)
{
    const int a = Digit(line, at), b = Digit(line, at + 1);
    return a < 0 || b < 0 ? -1 : a * 10 + b;
}

// At least 32 characters, each a digit, a letter, "+", "-" or ".".
inline bool LocatorLine(QByteArrayView line)
{
    if (line.size() < 32) return false;
    for (const char c : line) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

struct When {
    int day = -1, month = -1, year = -1; // year 2000-2099
    QDate date;          // null unless the day, month and year form a real date
    int second = -1;     // seconds after midnight; -1 unless a real time of day
    std::int64_t stamp = -1; // seconds since 1 January 2000 00:00:00; -1 unless date and time are real
    std::int64_t dayNumber = -1; // days since 1 January 2000; -1 unless the date is real
};

inline When ReadWhen(QByteArrayView line)
{
    When w;
    w.day = Two(line, 0);
    w.month = Two(line, 2);
    const int yy = Two(line, 4);
    if (w.day >= 0 && w.month >= 0 && yy >= 0) {
        w.year = 2000 + yy;
        const QDate d(w.year, w.month, w.day);
        if (d.isValid()) {
            w.date = d;
            w.dayNumber = QDate(2000, 1, 1).daysTo(d);
        }
    }
    const int h = Two(line, 6), m = Two(line, 8), s = Two(line, 10);
    if (h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) w.second = h * 3600 + m * 60 + s;
    if (w.dayNumber >= 0 && w.second >= 0) w.stamp = w.dayNumber * 86400 + w.second;
    return w;
}

// One part of the GPS field written in full: `degreeDigits` digits, then "mm.mmmmm".
struct Part {
    bool full = false;          // every character in its place
    std::int64_t degrees = 0;
    std::int64_t minuteUnits = 0; // minutes in hundred-thousandths
    char letter = 0;
    // Within the limit (90 or 180 degrees), minutes below 60, checked in whole units.
    bool InRange(int limit) const
    {
        return minuteUnits < 6000000 && degrees * 6000000 + minuteUnits <= std::int64_t(limit) * 6000000;
    }
    double Magnitude() const { return double(degrees * 6000000 + minuteUnits) / 6000000.0; }
    bool Zero() const { return degrees == 0 && minuteUnits == 0; }
};

inline Part ReadPart(QByteArrayView line, qsizetype from, int degreeDigits)
{
    Part p;
    const qsizetype end = from + degreeDigits + 8; // the letter's place
    if (line.size() <= end) return p;
    for (int i = 0; i < degreeDigits; ++i) {
        const int d = Digit(line, from + i);
        if (d < 0) return p;
        p.degrees = p.degrees * 10 + d;
    }
    const qsizetype m = from + degreeDigits;
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            if (line[m + i] != '.') return p;
            continue;
        }
        const int d = Digit(line, m + i);
        if (d < 0) return p;
        p.minuteUnits = p.minuteUnits * 10 + d;
    }
    p.letter = line[end];
    p.full = true;
    return p;
}

struct Position {
    Part lat, lon;
    // Both parts written in full with "N" or "S" and "E" or "W" in their places.
    bool Full() const
    {
        return lat.full && lon.full && (lat.letter == 'N' || lat.letter == 'S') &&
               (lon.letter == 'E' || lon.letter == 'W');
    }
    bool InRange() const { return lat.InRange(90) && lon.InRange(180); }
    // Signed degrees: south and west negative.
    double Lat() const { return lat.letter == 'S' ? -lat.Magnitude() : lat.Magnitude(); }
    double Lon() const { return lon.letter == 'W' ? -lon.Magnitude() : lon.Magnitude(); }
};

inline Position ReadPosition(QByteArrayView line) { return {ReadPart(line, 32, 2), ReadPart(line, 43, 3)}; }

// One part of the GPS field by the rule for a position the CSV, the KML and the map take, whatever
// its form: the part's `width` columns from `from` (fewer where the line ends); `degreeDigits`
// degree characters, each a digit; the minute characters after them (at most 8, within the
// part), digits with at most one point, one digit at least; minutes below 60 and the whole at
// most `limit` degrees.
struct LoosePart {
    bool usable = false;
    int degrees = 0;
    int wholeMinutes = 0;        // the digits before the point
    QByteArray fraction;         // the digits after it
    bool Zero() const { return degrees == 0 && wholeMinutes == 0 && fraction.count('0') == fraction.size(); }
    double Magnitude() const
    {
        double f = 0;
        for (qsizetype i = fraction.size() - 1; i >= 0; --i) f = (f + (fraction[i] - '0')) / 10;
        return degrees + (wholeMinutes + f) / 60;
    }
};

inline LoosePart ReadLoosePart(QByteArrayView line, qsizetype from, qsizetype width, int degreeDigits, int limit)
{
    LoosePart p;
    const qsizetype end = std::min(line.size(), from + width);
    if (end < from + degreeDigits) return p;
    for (int i = 0; i < degreeDigits; ++i) {
        const int d = Digit(line, from + i);
        if (d < 0) return p;
        p.degrees = p.degrees * 10 + d;
    }
    const qsizetype minutesEnd = std::min(end, from + degreeDigits + 8);
    const QByteArrayView minutes = line.sliced(from + degreeDigits, minutesEnd - from - degreeDigits);
    const qsizetype point = minutes.indexOf('.');
    const QByteArrayView whole = point < 0 ? minutes : minutes.first(point);
    const QByteArrayView fraction = point < 0 ? QByteArrayView() : minutes.sliced(point + 1);
    if (whole.isEmpty() && fraction.isEmpty()) return p;
    for (const char c : whole) {
        if (c < '0' || c > '9') return p;
        p.wholeMinutes = p.wholeMinutes * 10 + (c - '0');
    }
    for (const char c : fraction)
        if (c < '0' || c > '9') return p; // a second point too
    p.fraction = fraction.toByteArray();
    // Minutes below 60 whatever their fraction; beyond the limit's degrees, only no minutes at all.
    if (p.wholeMinutes >= 60) return p;
    if (p.degrees > limit || (p.degrees == limit && !(p.wholeMinutes == 0 && p.fraction.count('0') == p.fraction.size())))
        return p;
    p.usable = true;
    return p;
}

// How the record lists tell a record with a position: a line longer than 48 characters whose
// latitude (columns 33-42) and longitude (44-54) texts each start with a number that is not zero
// (blanks, then a sign, then digits with at most one point).
inline bool StartsNonZero(QByteArrayView line, qsizetype from, qsizetype width)
{
    qsizetype i = from;
    const qsizetype end = std::min(line.size(), from + width);
    while (i < end && line[i] == ' ') ++i;
    if (i < end && (line[i] == '+' || line[i] == '-')) ++i;
    bool point = false;
    for (; i < end; ++i) {
        if (line[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (line[i] < '0' || line[i] > '9') return false;
        if (line[i] != '0') return true;
    }
    return false;
}
inline bool ListedWithPosition(QByteArrayView line)
{
    return line.size() > 48 && StartsNonZero(line, 32, 10) && StartsNonZero(line, 43, 11);
}

// Degrees within a billionth: both sides come from the same digits by different arithmetic.
inline bool Near(double a, double b) { return a - b < 1e-9 && b - a < 1e-9; }

} // namespace plain
