#include "core/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kx {

namespace {

// |value| as 15 significant digits: value = 0.d1d2...d15 x 10^pointPos.
struct Digits {
    bool negative = false;
    std::string digits; // always 15 digits
    int pointPos = 0;
};

Digits ToDigits(double value)
{
    Digits d;
    if (!std::isfinite(value)) value = 0;
    d.negative = std::signbit(value);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    std::string s(buf, res.ptr);
    // "d.ddddddddddddddde+XX"
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    int exp10 = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    d.pointPos = exp10 + 1;
    if (d.digits.find_first_not_of('0') == std::string::npos) d.pointPos = 1;
    return d;
}

// Adds one to a string of decimal digits.
void Increment(std::string& n)
{
    for (auto it = n.rbegin(); it != n.rend(); ++it) {
        if (*it == '9') {
            *it = '0';
        } else {
            ++*it;
            return;
        }
    }
    n.insert(n.begin(), '1');
}

} // namespace

QByteArray FormatFixed(double value, int decimals)
{
    if (decimals < 0) decimals = 0;
    const Digits d = ToDigits(value);
    // Keep the digits down to the last decimal; the one after decides the rounding.
    const int keep = d.pointPos + decimals;
    std::string n; // the value times 10^decimals, as a whole number
    if (keep < 0) {
        n.assign(1, '0');
    } else {
        for (int i = 0; i < keep; ++i)
            n += i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0';
        if (n.empty()) n.assign(1, '0');
        if (keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5') Increment(n);
    }
    if (static_cast<int>(n.size()) < decimals + 1) n.insert(0, decimals + 1 - n.size(), '0');
    const size_t intLength = n.size() - decimals;
    size_t firstDigit = 0;
    while (firstDigit + 1 < intLength && n[firstDigit] == '0') ++firstDigit;
    std::string out(n, firstDigit, intLength - firstDigit);
    if (decimals > 0) {
        out += '.';
        out.append(n, n.size() - decimals, decimals);
    }
    const bool zero = n.find_first_not_of('0') == std::string::npos;
    if (d.negative && !zero) out.insert(out.begin(), '-');
    return QByteArray::fromStdString(out);
}

QByteArray FormatPlain(double value)
{
    const Digits d = ToDigits(value);
    std::string digits = d.digits;
    const auto last = digits.find_last_not_of('0');
    if (last == std::string::npos) return "0";
    digits.erase(last + 1);
    std::string out;
    const int len = static_cast<int>(digits.size());
    if (d.pointPos <= 0) {
        out = "0." + std::string(-d.pointPos, '0') + digits;
    } else if (d.pointPos >= len) {
        out = digits + std::string(d.pointPos - len, '0');
    } else {
        out = digits.substr(0, d.pointPos);
        out += '.';
        out.append(digits, d.pointPos);
    }
    if (d.negative) out.insert(out.begin(), '-');
    return QByteArray::fromStdString(out);
}

QByteArray FormatWhole(long long value)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, static_cast<int>(res.ptr - buf));
}

double RoundHalfEven(double value)
{
    // Done by hand so that no floating-point rounding mode set elsewhere can change the result.
    const double r = std::floor(value);
    const double diff = value - r;
    if (diff > 0.5) return r + 1;
    if (diff < 0.5) return r;
    return std::fmod(r, 2.0) == 0 ? r : r + 1;
}

} // namespace kx
