/*
 * Converts record dates between day, month and two-digit year, day numbers counted from 1 January
 * 2000, and QDate, and checks and reads one half of a GPS field. DayNumber validates the fields
 * before handing a real date to DaysFromCivil, while DayFromNumber and DateOfDayNumber convert
 * back without checks. PositionPart::Usable judges a part in exact integer units, while
 * ReadLoosely yields numbers even for text that is no position.
 */
#include "records/RecordFields.h"

namespace kx::records {

namespace {
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int month, int y)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(y) ? 29 : kDays[month - 1];
}
} // namespace

int DaysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days-from-civil, shifted from 1 January 1970 to 1 January 2000.
    const int y = year - (month <= 2);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked case: 1 January 2000 gives y 1999, era 4, yoe 399, doy 306 and doe 146037, so 584388
    // + 146037 - 719468 - 10957 = 0.
    return era * 146097 + doe - 719468 - 10957;
}

int DayNumber(int day, int month, int year2)
{
    if (year2 < 0 || year2 > 99 || month < 1 || month > 12) return -1;
    const int y = 2000 + year2;
    // The month is known to be 1-12 here, so DaysIn can index its table; 29/02/01 fails because
    // 2001 is no leap year and DaysIn gives 28.
    if (day < 1 || day > DaysIn(month, y)) return -1;
    return DaysFromCivil(y, month, day);
}

void DayFromNumber(int dayNumber, int* day, int* month, int* year4)
{
    const int z = dayNumber + 10957 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = yoe + era * 400;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp + (mp < 10 ? 3 : -9);
    *day = d;
    *month = m;
    *year4 = y + (m <= 2);
}

int DayNumberOf(const QDate& date)
{
    if (!date.isValid() || date.year() < 2000 || date.year() > 2099) return -1;
    return DayNumber(date.day(), date.month(), date.year() - 2000);
}

QDate DateOfDayNumber(int dayNumber)
{
    int d, m, y;
    DayFromNumber(dayNumber, &d, &m, &y);
    return QDate(y, m, d);
}

bool PositionPart::Usable() const
{
    const QByteArrayView degreeText = DegreeText();
    if (degreeText.isEmpty()) return false;
    std::int64_t degrees = 0;
    for (const char c : degreeText) {
        if (c < '0' || c > '9') return false;
        degrees = degrees * 10 + (c - '0');
    }
    // The minutes as a whole number of units of their last digit: at most 8 characters, so the
    // comparisons below are exact.
    std::int64_t minutes = 0, unitsPerMinute = 1;
    bool point = false, digit = false;
    for (const char c : MinuteText()) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        digit = true;
        minutes = minutes * 10 + (c - '0');
        if (point) unitsPerMinute *= 10;
    }
    if (!digit) return false;
    const std::int64_t limit = degreeChars == 2 ? 90 : 180;
    const std::int64_t unitsPerDegree = 60 * unitsPerMinute;
    // Example: minutes "30.12000" give 3012000 units at 100000 per minute, so 6000000 per degree;
    // "2565.12400" fails because 6512400 is not below 6000000.
    return minutes < unitsPerDegree && degrees * unitsPerDegree + minutes <= limit * unitsPerDegree;
}

PositionReading PositionPart::ReadLoosely() const
{
    PositionReading r;
    r.degrees = ReadLeadNumber(DegreeText());
    r.minutes = ReadLeadNumber(MinuteText());
    Evaluate(r);
    return r;
}

} // namespace kx::records
