/*
 * Reads the number at the start of a record field exactly, as a signed mantissa and a count of
 * decimals. It turns that number into a floored whole percentage of a full scale, writes
 * percentages the way the lists show them, and splits a duration into hours, minutes and seconds
 * for DurationText.
 */
#include "records/RecordText.h"

#include <charconv>

namespace kx::records {

double LeadNumber::ToDoubleLong() const
{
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
    // Division truncates toward zero, so when there is a remainder and the signs differ, q steps
    // down to reach the floor: -7/2 gives -3, then -4.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

std::int64_t FloorPercent(const LeadNumber& number, int fullScale)
{
    std::int64_t den = fullScale;
    for (int i = 0; i < number.decimals; ++i) den *= 10;
    // The full scale is scaled up rather than the mantissa scaled down, so 69.5 of 30 becomes
    // 69500/300, floored to 231.
    return FloorDiv(number.mantissa * 100, den);
}

QString PercentText(std::int64_t percent)
{
    // Built in place: one string per cell, and the lists ask for every row they show or sort.
    char text[24] = {' '};
    const char* end = std::to_chars(text + 1, text + sizeof text, percent).ptr;
    const char* from = percent < 0 ? text + 1 : text;
    return QString::fromLatin1(from, end - from);
}

HoursMinsSecs SplitDuration(std::int64_t s)
{
    HoursMinsSecs r;
    r.secs = s;
    // 3725 s first gives 62 mins 5 secs, then 1 hour 2 mins.
    if (s >= 60) {
        r.mins = s / 60;
        r.secs = s - 60 * r.mins;
    }
    if (r.mins >= 60) {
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

} // namespace kx::records
