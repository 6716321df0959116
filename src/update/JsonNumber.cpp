/*
 * Splits number texts into a sign, integer digits, fraction digits and a saturated exponent. From
 * those parts it either builds an exact 96-bit decimal or converts them to a 64-bit float.
 * SplitNumber is the shared gate, so FromText and JsonNumberToDouble both reject any text it
 * rejects. Decimal and currency values are written back through ScaledText, which puts a decimal
 * point into the digits of an unsigned mantissa. Float texts go through std::from_chars and
 * std::to_chars, which ignore the locale.
 */
#include "update/JsonNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <tuple>

namespace kx {

namespace {

// 128-bit arithmetic holds any 96-bit mantissa and leaves room for the multiply-by-ten in
// DigitsValue. Callers feed DigitsValue at most 29 digits, and 10^29 is below 2^97.
__extension__ using U128 = unsigned __int128;

constexpr U128 kMaxMantissa = (U128(1) << 96) - 1;
// A 29-digit text can still exceed 2^96 - 1, so callers also compare the value against
// kMaxMantissa.
constexpr int kMaxMantissaDigits = 29;  // 2^96 - 1 has 29 digits
// Exponents are saturated here while read: far beyond any value a float or decimal can hold.
constexpr std::int64_t kExponentCap = 1'000'000'000'000LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits and exponent of a number text of the form -?digits[.digits][e[+-]digits].
struct NumberForm {
    bool negative = false;
    std::string_view intDigits;
    std::string_view fracDigits;
    std::int64_t exponent = 0;
};

std::optional<NumberForm> SplitNumber(std::string_view t)
{
    NumberForm f;
    size_t i = 0;
    auto digits = [&]() {
        const size_t start = i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        return t.substr(start, i - start);
    };
    if (i < t.size() && t[i] == '-') {
        f.negative = true;
        ++i;
    }
    f.intDigits = digits();
    if (f.intDigits.empty()) return std::nullopt;
    if (i < t.size() && t[i] == '.') {
        ++i;
        f.fracDigits = digits();
        if (f.fracDigits.empty()) return std::nullopt;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            negativeExponent = t[i] == '-';
            ++i;
        }
        const std::string_view e = digits();
        if (e.empty()) return std::nullopt;
        std::int64_t value = 0;
        // Clamping after every digit keeps value at or below 10^12, so value * 10 + 9 cannot
        // overflow, however long the exponent text is.
        for (char c : e) value = std::min(value * 10 + (c - '0'), kExponentCap);
        f.exponent = negativeExponent ? -value : value;
    }
    // Any trailing character fails the whole text, e.g. "1.5x" or "1.".
    if (i != t.size()) return std::nullopt;
    return f;
}

QString DigitsOf(U128 v)
{
    // The loop below would emit no digit for zero.
    if (v == 0) return QStringLiteral("0");
    // 2^128 has 39 decimal digits, so 48 bytes are enough.
    char buf[48];
    int n = 0;
    while (v != 0) {
        buf[n++] = char('0' + int(v % 10));
        v /= 10;
    }
    std::reverse(buf, buf + n);
    return QString::fromLatin1(buf, n);
}

U128 DigitsValue(std::string_view digits)
{
    U128 v = 0;
    for (char c : digits) v = v * 10 + U128(c - '0');
    return v;
}

// Writes an unsigned integer scaled by 10^scale as plain decimal text, trailing zeros dropped.
QString ScaledText(bool negative, U128 mantissa, int scale)
{
    QString digits = DigitsOf(mantissa);
    if (scale > 0) {
        // Pads so at least one digit precedes the point: mantissa 5, scale 3 becomes "0005", then
        // "0.005".
        if (digits.size() <= scale) digits.prepend(QString(scale + 1 - digits.size(), u'0'));
        digits.insert(digits.size() - scale, u'.');
        while (digits.endsWith(u'0')) digits.chop(1);
        if (digits.endsWith(u'.')) digits.chop(1);
    }
    // Zero never gets a minus sign.
    if (negative && mantissa != 0) digits.prepend(u'-');
    return digits;
}

} // namespace

std::optional<JsonDecimal> JsonDecimal::FromText(std::string_view text)
{
    const std::optional<NumberForm> form = SplitNumber(text);
    if (!form) return std::nullopt;

    std::string s;
    s.reserve(form->intDigits.size() + form->fracDigits.size());
    s.append(form->intDigits);
    s.append(form->fracDigits);
    // Strips leading zeros. The min turns npos (all zeros) into erasing everything.
    s.erase(0, std::min(s.find_first_not_of('0'), s.size()));

    JsonDecimal d;
    d.negative_ = form->negative;
    // All digits were zero, e.g. "-0.00e5". The result is zero with scale 0, and IsNegative
    // reports false despite the stored flag.
    if (s.empty()) return d;

    // value = s * 10^exponent
    const std::int64_t exponent = form->exponent - std::int64_t(form->fracDigits.size());
    U128 mantissa = 0;
    std::int64_t scale = 0;
    if (exponent >= 0) {
        // Counts digits before appending zeros, because the exponent can reach 10^12. "1e28" fits
        // with 29 digits and "1e29" fails. "9e28" passes here but fails the kMaxMantissa check.
        if (std::int64_t(s.size()) + exponent > kMaxMantissaDigits) return std::nullopt;
        s.append(size_t(exponent), '0');
        mantissa = DigitsValue(s);
        if (mantissa > kMaxMantissa) return std::nullopt;
    } else {
        scale = -exponent;
        const std::int64_t len = std::int64_t(s.size());
        // Drop digits from the end until the scale and the mantissa fit, rounding once.
        std::int64_t drop = std::max<std::int64_t>({0, scale - MaxScale, len - kMaxMantissaDigits});
        for (;;) {
            // Dropping more digits than the scale would cut integer digits, e.g. 31 integer digits
            // and one fraction digit.
            if (drop > scale) return std::nullopt;  // the integer part alone is too large
            const std::int64_t keep = len - drop;
            // keep can be zero or negative when the scale far exceeds 28, e.g. "1e-41". Then kept
            // is 0 and the scale ends at 28.
            U128 kept = keep > 0 ? DigitsValue(std::string_view(s).substr(0, size_t(keep))) : 0;
            bool up = false;
            if (keep >= 0 && drop > 0) {
                const char first = s[size_t(keep)];
                const bool restNonZero = s.find_first_not_of('0', size_t(keep) + 1) != std::string::npos;
                // Rounds half to even: up above 5, up on 5 followed by any nonzero digit, and up
                // on a bare 5 only when kept is odd.
                up = first > '5' || (first == '5' && (restNonZero || (kept & 1) != 0));
            }
            if (up) ++kept;
            // Rounding up can carry past 2^96 - 1, e.g. 29 nines. In that case it retries with one
            // more digit dropped, rounding again from the original digits, so rounding happens
            // only once.
            if (kept > kMaxMantissa) {
                ++drop;
                continue;
            }
            mantissa = kept;
            scale -= drop;
            break;
        }
    }
    // The mantissa is at most 2^96 - 1, so its high part fits in 32 bits.
    d.lo_ = std::uint64_t(mantissa);
    d.hi_ = std::uint32_t(mantissa >> 64);
    d.scale_ = int(scale);
    return d;
}

QString JsonDecimal::ToText() const
{
    return ScaledText(negative_, (U128(hi_) << 64) | lo_, scale_);
}

bool JsonDecimal::operator==(const JsonDecimal& other) const
{
    // Strips trailing zeros while scale allows: 150 at scale 2 becomes 15 at scale 1. Every zero
    // maps to (false, 0, 0).
    auto normal = [](const JsonDecimal& d) {
        U128 m = (U128(d.hi_) << 64) | d.lo_;
        int scale = d.scale_;
        while (scale > 0 && m % 10 == 0) {
            m /= 10;
            --scale;
        }
        return std::tuple(m != 0 && d.negative_, m, m == 0 ? 0 : scale);
    };
    return normal(*this) == normal(other);
}

QString JsonCurrency::ToText() const
{
    const bool negative = units < 0;
    // Negates in 128 bits. The low 64 bits, taken on the next line, are the magnitude even for the
    // most negative units. 12500 units print as "1.25".
    const U128 magnitude = negative ? U128(0) - U128(std::uint64_t(units)) : U128(std::uint64_t(units));
    return ScaledText(negative, std::uint64_t(magnitude), 4);
}

std::optional<double> JsonNumberToDouble(std::string_view text)
{
    const std::optional<NumberForm> form = SplitNumber(text);
    if (!form) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars must consume the whole text.
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc()) return value;
    if (ec != std::errc::result_out_of_range) return std::nullopt;

    // Out of range: an underflow reads as zero, an overflow fails. The decimal magnitude tells.
    std::int64_t magnitude = 0;
    const size_t firstInt = form->intDigits.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
        magnitude = std::int64_t(form->intDigits.size() - firstInt) - 1;
    } else {
        const size_t firstFrac = form->fracDigits.find_first_not_of('0');
        if (firstFrac == std::string_view::npos) return form->negative ? -0.0 : 0.0;
        magnitude = -std::int64_t(firstFrac) - 1;
    }
    magnitude += form->exponent;
    if (magnitude < 0) return form->negative ? -0.0 : 0.0;
    return std::nullopt;
}

std::optional<QString> JsonDoubleText(double value)
{
    // std::to_chars would write NaN and infinities as words that JSON cannot carry.
    if (!std::isfinite(value)) return std::nullopt;
    char buf[64];
    // With no format argument, to_chars writes the shortest text that reads back to the same
    // value.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return std::nullopt;
    return QString::fromLatin1(buf, end - buf);
}

std::optional<QString> JsonSingleText(float value)
{
    if (!std::isfinite(value)) return std::nullopt;
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return std::nullopt;
    return QString::fromLatin1(buf, end - buf);
}

} // namespace kx
