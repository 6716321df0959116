#include "export/CsvKmlRecord.h"

#include <charconv>

namespace kx {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int TwoDigits(QByteArrayView s, int at)
{
    return IsDigit(s[at]) && IsDigit(s[at + 1]) ? (s[at] - '0') * 10 + (s[at + 1] - '0') : -1;
}
} // namespace

bool IsRecordLine(QByteArrayView line)
{
    if (line.size() < 32) return false;
    for (char c : line) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    }
    return true;
}

std::int64_t StampFromCivil(int y, int m, int d)
{
    // Days from civil (Howard Hinnant's algorithm), shifted to 1 January 2000.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + std::int64_t(doe) - 719468 - 10957;
    return days * 86400;
}

void CivilFromStamp(std::int64_t stamp, int* year, int* month, int* day)
{
    std::int64_t z = (stamp >= 0 ? stamp / 86400 : -((-stamp + 86399) / 86400)) + 10957 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    *year = int(std::int64_t(yoe) + era * 400 + (m <= 2));
    *month = int(m);
    *day = int(d);
}

std::int64_t RecordStamp(QByteArrayView line)
{
    if (line.size() < 12) return -1;
    const int day = TwoDigits(line, 0), month = TwoDigits(line, 2), year = TwoDigits(line, 4);
    const int hour = TwoDigits(line, 6), minute = TwoDigits(line, 8), second = TwoDigits(line, 10);
    if (day < 1 || month < 1 || month > 12 || year < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return -1;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4) == 0; // 2000-2099
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return -1;
    return StampFromCivil(2000 + year, month, day) + hour * 3600 + minute * 60 + second;
}

double LeadingNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const qsizetype start = i;
    while (i < n && IsDigit(text[i])) ++i;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) ++i;
    }
    if (i == start || (i == start + 1 && text[start] == '.')) return 0;
    double v = 0;
    std::from_chars(text.data() + start, text.data() + i, v, std::chars_format::fixed);
    return negative ? -v : v;
}

double PositionPartDegrees(QByteArrayView degrees, QByteArrayView minutes, double limit, bool* valid)
{
    const double d = LeadingNumber(degrees);
    const double m = LeadingNumber(minutes);
    const double value = d + m / 60.0;
    if (valid) *valid = d >= 0 && m >= 0 && m < 60 && value <= limit;
    return value;
}

bool IsGeneratorModelBytes(QByteArrayView model) { return model == "ARQ2" || model == "BRQ2"; }

QByteArray GenFreqText(int type, char code)
{
    static const char* const kType1[] = {"LF", "8kHz", "CF", "Not defined", "Not defined", "Not defined", "Not defined", ""};
    static const char* const kType2[] = {"LF", "8kHz", "33kHz", "131kHz", "CF", "LF 512Hz", "LF 640 Hz", ""};
    if (code < '0' || code > '7') return {};
    return (type == 1 ? kType1 : kType2)[code - '0'];
}

QByteArray MeasurementValueText(char measurement, QByteArrayView d)
{
    if (d.size() < 3) return {};
    if (measurement == '1' || measurement == '2') {
        if (d == "000") return {};
        QByteArray s;
        s += d[0];
        s += '.';
        s += d.sliced(1, 2);
        s += 'm';
        return s;
    }
    if (measurement == '3') {
        // Ten and more without a leading "0"; below ten like a depth ("0.09").
        bool digits = IsDigit(d[0]) && IsDigit(d[1]) && IsDigit(d[2]);
        const int v = digits ? (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0') : 0;
        QByteArray s = "Current ";
        if (digits && v >= 10) s += d[0] == '0' ? d.sliced(1) : d;
        else {
            s += d[0];
            s += '.';
            s += d.sliced(1, 2);
        }
        return s;
    }
    return {};
}

} // namespace kx
