#pragma once
// The fields of a record line, each decoded in one place: the date and time (of locator and
// transmitter lines alike) and, of a locator line, its mode, frequency code and GPS position. The
// record store, the data views and charts, the CSV and KML exports, the survey finder and the map
// all read record lines through these. What a reader then makes of a field (which records a map
// draws, what an export skips) is the reader's own rule, except that the CSV, the KML and the map
// take a latitude or longitude part as a position by one rule (PositionPart::Usable).
//
// Locator columns (from 1): 1-6 DDMMYY, 7-12 HHMMSS, 13 mode, 14 frequency code; lines longer
// than 48 characters (type 2) add 33-55 the GPS field: "ddmm.mmmmm" and "N" or "S", then
// "dddmm.mmmmm" and "E" or "W".
#include "records/RecordText.h"

#include <QByteArrayView>
#include <QDate>

#include <algorithm>
#include <cstdint>

namespace kx::records {

// ---- Date and time: columns 1-12 ------------------------------------------------------------
//
// One encoding throughout: days since 1 January 2000 and seconds after midnight; a stamp joins
// them as seconds since 1 January 2000 00:00:00.

// Two decimal digits at a position of a field as a number; -1 when they are not both there.
inline int TwoDigits(QByteArrayView v, qsizetype at)
{
    if (at + 2 > v.size()) return -1;
    const unsigned a = unsigned(v[at] - '0'), b = unsigned(v[at + 1] - '0');
    return a <= 9 && b <= 9 ? int(a * 10 + b) : -1;
}

// Days since 1 January 2000 of a day, month and year 20yy; -1 when they do not form a real date
// (31/02 is no date). Days before 2000 do not occur (years are 20yy).
int DayNumber(int day, int month, int year2);
// Back from a day number (negative ones included).
void DayFromNumber(int dayNumber, int* day, int* month, int* year4);
// Days since 1 January 2000 of any date of the proleptic Gregorian calendar (years within a
// million of now), without checks.
int DaysFromCivil(int year, int month, int day);

// The day number of a date, -1 for a null date or one outside 2000-2099; and back.
int DayNumberOf(const QDate& date);
QDate DateOfDayNumber(int dayNumber);

// Seconds after midnight; -1 unless 0-23, 0-59 and 0-59.
inline int SecondOfDay(int hour, int minute, int second)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59
               ? hour * 3600 + minute * 60 + second
               : -1;
}

// Seconds since 1 January 2000 00:00:00; -1 unless the day and the time are both real.
inline std::int64_t StampOf(int dayNumber, int secondOfDay)
{
    return dayNumber < 0 || secondOfDay < 0 ? -1 : std::int64_t(dayNumber) * 86400 + secondOfDay;
}

// A stamp split back into its day number and second of day (stamps before 2000 included).
inline int DayNumberOfStamp(std::int64_t stamp)
{
    return int(stamp >= 0 ? stamp / 86400 : -((-stamp + 86399) / 86400));
}
inline int SecondOfDayOfStamp(std::int64_t stamp) { return int(((stamp % 86400) + 86400) % 86400); }

struct RecordDateTime {
    int day = -1, month = -1, year2 = -1; // the columns as numbers; -1 where they are not two digits
    int dayNumber = -1;   // -1 when the date is not real (31/02)
    int secondOfDay = -1; // -1 when the time is not a real time of day (24:00:00)
    bool DateValid() const { return dayNumber >= 0; }
    bool TimeValid() const { return secondOfDay >= 0; }
    // Seconds since 1 January 2000 00:00:00; -1 unless the date and the time are both real.
    std::int64_t Stamp() const { return StampOf(dayNumber, secondOfDay); }
};

// Any line is safe: columns beyond its end are not two digits.
inline RecordDateTime DecodeDateTime(QByteArrayView line)
{
    RecordDateTime t;
    t.day = TwoDigits(line, 0);
    t.month = TwoDigits(line, 2);
    t.year2 = TwoDigits(line, 4);
    t.dayNumber = DayNumber(t.day, t.month, t.year2);
    t.secondOfDay = SecondOfDay(TwoDigits(line, 6), TwoDigits(line, 8), TwoDigits(line, 10));
    return t;
}

// ---- Record type --------------------------------------------------------------------------------

// 1: 32 to 48 characters; 2: longer, with the GPS and alarm columns. The frequency names depend on it.
inline int LocatorRecordType(QByteArrayView line) { return line.size() > 48 ? 2 : 1; }

// ---- Mode: column 13 ------------------------------------------------------------------------------

enum class LocatorMode : std::int8_t { None = -1, Power = 0, Radio = 1, Transmitter = 2, AllScan = 3 };

// "0" to "3"; any other character is no mode of its own.
inline LocatorMode DecodeMode(char c) { return c >= '0' && c <= '3' ? LocatorMode(c - '0') : LocatorMode::None; }

// ---- Frequency code: column 14 ----------------------------------------------------------------

// The code's digit value 0-9; -1 for any other character. Its name depends on the record type
// (GenFreq) and, in the KML, on the export's own table.
inline int DecodeFrequency(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// ---- Position: columns 33-55 --------------------------------------------------------------------

// One half of the GPS field read as numbers.
struct PositionReading {
    LeadNumber degrees, minutes; // the numbers at the start of each, exact: the minutes keep their digits
    bool exact = false; // written in full: every degree character a digit, the minutes "mm.mmmmm"
    double value = 0;   // degrees + minutes / 60, negative for "S" and "W"
};

// One half of the GPS field: degrees and minutes as written ("5130.12000", "00007.50000"), and
// the hemisphere letter after them.
struct PositionPart {
    QByteArrayView text;  // the part's columns as stored, clipped to the line
    char hemisphere = 0;  // 0 beyond the end of the line
    int degreeChars = 2;  // where the minutes start: 2 for a latitude (limit 90), 3 for a longitude (180)

    QByteArrayView DegreeText() const { return text.first(std::min<qsizetype>(degreeChars, text.size())); }
    // Up to 8 characters after the degrees.
    QByteArrayView MinuteText() const
    {
        if (text.size() <= degreeChars) return {};
        const QByteArrayView rest = text.sliced(degreeChars);
        return rest.first(std::min<qsizetype>(8, rest.size()));
    }
    // Whether the part is a position at all, for the CSV, the KML and the map alike: its degree
    // characters all digits, its minute characters digits (one at least) with at most one point,
    // the minutes below 60, and the whole at most 90 degrees (a latitude) or 180 (a longitude),
    // compared exactly. "2565.12400" is no latitude of 26.0854 degrees, nor "51A0.12000" one of 51.
    bool Usable() const;

    // The numbers; a part written in full (as the locator writes every position) is read straight
    // from its digits, anything else as the numbers at the start of degrees and minutes. Whether
    // they are a position is Usable's to say.
    PositionReading Read() const
    {
        PositionReading r;
        std::int64_t degrees = 0, minuteUnits = 0;
        if (!ReadExact(degrees, minuteUnits)) return ReadLoosely();
        r.degrees = {degrees, 0, true};
        r.minutes = {minuteUnits, 5, true};
        r.exact = true;
        Evaluate(r);
        return r;
    }

    // The same text read as a latitude when its letter is "N" or "S", else as a longitude.
    PositionPart ByHemisphere() const
    {
        PositionPart p = *this;
        p.degreeChars = hemisphere == 'N' || hemisphere == 'S' ? 2 : 3;
        return p;
    }
    // All degree characters digits and the minutes "mm.mmmmm".
    bool Exact() const
    {
        std::int64_t d, m;
        return ReadExact(d, m);
    }
    // The number at the start of the whole text is not zero.
    bool NonZero() const
    {
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n && text[i] == ' ') ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        bool point = false;
        for (; i < n; ++i) {
            const char c = text[i];
            if (c == '.' && !point) {
                point = true;
                continue;
            }
            if (c < '0' || c > '9') return false;
            if (c != '0') return true;
        }
        return false;
    }

private:
    bool ReadExact(std::int64_t& degrees, std::int64_t& minuteUnits) const
    {
        if (text.size() != degreeChars + 8) return false;
        const char* p = text.data();
        std::int64_t d = 0, m = 0;
        for (int i = 0; i < degreeChars; ++i) {
            const unsigned c = unsigned(p[i] - '0');
            if (c > 9) return false;
            d = d * 10 + c;
        }
        p += degreeChars;
        for (int i = 0; i < 8; ++i) {
            if (i == 2) {
                if (p[i] != '.') return false;
                continue;
            }
            const unsigned c = unsigned(p[i] - '0');
            if (c > 9) return false;
            m = m * 10 + c;
        }
        degrees = d;
        minuteUnits = m;
        return true;
    }
    PositionReading ReadLoosely() const;
    // The value from the numbers.
    void Evaluate(PositionReading& r) const
    {
        const double magnitude = r.degrees.ToDouble() + r.minutes.ToDouble() / 60.0;
        r.value = hemisphere == 'S' || hemisphere == 'W' ? -magnitude : magnitude;
    }
};

struct GpsField {
    QByteArrayView text;    // columns 33-55 as stored, clipped to the line
    PositionPart latitude;  // columns 33-42, letter 43
    PositionPart longitude; // columns 44-54, letter 55
    bool typeTwo = false;   // the line is long enough to have the field at all (type 2)

    // The line holds all 23 characters of the field.
    bool Whole() const { return text.size() == 23; }
    // The field is one of the three forms by which the locator writes that it had no position
    // ("0000000000X00000000000X", 23 zeros, "0000.00000N00000.00000E").
    bool NoFixForm() const
    {
        return text == "0000000000X00000000000X" || text == "00000000000000000000000" ||
               text == "0000.00000N00000.00000E";
    }
    // "N" or "S" ends the latitude and "E" or "W" the longitude: the parts stand in their places.
    bool LettersInPlace() const
    {
        const char ns = latitude.hemisphere, ew = longitude.hemisphere;
        return (ns == 'N' || ns == 'S') && (ew == 'E' || ew == 'W');
    }
    // A type-2 line whose latitude and longitude numbers are both non-zero: how the record lists
    // and the store tell a record with a position.
    bool HasPosition() const { return typeTwo && latitude.NonZero() && longitude.NonZero(); }
};

// Any line is safe: the parts are clipped to it.
inline GpsField DecodeGpsField(QByteArrayView line)
{
    const auto cols = [line](qsizetype from, qsizetype width) {
        return from < line.size() ? line.sliced(from, std::min(width, line.size() - from)) : QByteArrayView();
    };
    GpsField g;
    g.typeTwo = LocatorRecordType(line) == 2;
    g.text = cols(32, 23);
    g.latitude = {cols(32, 10), line.size() > 42 ? line[42] : '\0', 2};
    g.longitude = {cols(43, 11), line.size() > 54 ? line[54] : '\0', 3};
    return g;
}

} // namespace kx::records
