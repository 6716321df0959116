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

namespace {

std::string PlainText(const Digits& d)
{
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
    return out;
}

} // namespace

QByteArray FormatPlain(double value) { return QByteArray::fromStdString(PlainText(ToDigits(value))); }

QByteArray FormatQuotientPlain(long long mantissa, int decimals, int divisor)
{
    if (divisor <= 0 || decimals < 0 || decimals > 4096) return "0";
    Digits d;
    d.negative = mantissa < 0;
    // Long division of |mantissa| by divisor: the whole part's digits, then as many decimals as
    // the 15 significant digits need, one more to round by, and whether anything remains.
    unsigned long long n = mantissa < 0 ? 0ULL - static_cast<unsigned long long>(mantissa)
                                        : static_cast<unsigned long long>(mantissa);
    if (n == 0) return "0";
    const unsigned long long den = static_cast<unsigned long long>(divisor);
    std::string all = std::to_string(n / den); // digits of the quotient; the point after wholeLen
    const int wholeLen = static_cast<int>(all.size());
    unsigned long long rem = n % den;
    std::size_t lead = all.find_first_not_of('0');
    while (rem != 0 && (lead == std::string::npos || all.size() - lead < 16)) {
        rem *= 10;
        all += static_cast<char>('0' + rem / den);
        rem %= den;
        if (lead == std::string::npos) lead = all.find_first_not_of('0');
    }
    std::string sig = all.substr(lead);
    const char next = sig.size() > 15 ? sig[15] : '0';
    bool sticky = rem != 0;
    for (std::size_t i = 16; i < sig.size(); ++i) sticky = sticky || sig[i] != '0';
    sig.resize(15, '0');
    d.pointPos = wholeLen - static_cast<int>(lead) - decimals;
    // Half to even, as the binary path's printf does; an exact tie needs more digits than a
    // field holds, so this only settles which way the rule goes.
    if (next > '5' || (next == '5' && (sticky || (sig.back() - '0') % 2 == 1))) {
        Increment(sig);
        if (sig.size() > 15) { // 9.99... became 10.00...
            sig.pop_back();
            ++d.pointPos;
        }
    }
    d.digits = sig;
    return QByteArray::fromStdString(PlainText(d));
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
