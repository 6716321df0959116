#include "records/RecordText.h"

namespace kx::records {

double LeadNumber::ToDouble() const
{
    // Mantissa and power of ten are both exact in a double up to 15 digits, so one division gives
    // the nearest double, as reading the decimal text does.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals <= 15) return double(mantissa) / kPow10[decimals];
    double v = double(mantissa);
    for (int i = 0; i < decimals; ++i) v /= 10.0;
    return v;
}

LeadNumber ReadLeadNumber(QByteArrayView text)
{
    LeadNumber n;
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (n.mantissa < (std::int64_t(1) << 58) / 10) { // fields are short; guard anyway
            n.mantissa = n.mantissa * 10 + (c - '0');
            if (point) ++n.decimals;
        }
        n.any = true;
    }
    if (negative) n.mantissa = -n.mantissa;
    return n;
}

namespace {
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

std::int64_t FloorPercent(const LeadNumber& number, int fullScale)
{
    std::int64_t den = fullScale;
    for (int i = 0; i < number.decimals; ++i) den *= 10;
    return FloorDiv(number.mantissa * 100, den);
}

QString PercentText(std::int64_t percent)
{
    return percent < 0 ? QString::number(percent) : QLatin1Char(' ') + QString::number(percent);
}

HoursMinsSecs SplitDuration(std::int64_t s)
{
    HoursMinsSecs r;
    r.secs = s;
    if (s > 60) {
        r.mins = s / 60;
        r.secs = s - 60 * r.mins;
    }
    if (r.mins > 60) {
        r.hours = r.mins / 60;
        r.mins -= 60 * r.hours;
    }
    return r;
}

QString DurationText(std::int64_t seconds)
{
    const HoursMinsSecs d = SplitDuration(seconds);
    return QString::number(d.hours) + " Hrs," + QString::number(d.mins) + " Mins," + QString::number(d.secs) +
           " Secs,";
}

namespace {
bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysIn(int month, int y)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Leap(y) ? 29 : kDays[month - 1];
}
// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
const int kDay2000 = DaysFromCivil(2000, 1, 1);
} // namespace

int DayNumber(int day, int month, int year2)
{
    if (year2 < 0 || year2 > 99 || month < 1 || month > 12) return -1;
    const int y = 2000 + year2;
    if (day < 1 || day > DaysIn(month, y)) return -1;
    return DaysFromCivil(y, month, day) - kDay2000;
}

void DayFromNumber(int dayNumber, int* day, int* month, int* year4)
{
    int z = dayNumber + kDay2000 + 719468;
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

int TwoDigits(QByteArrayView v, qsizetype at)
{
    if (at + 2 > v.size()) return -1;
    const char a = v[at], b = v[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace kx::records
