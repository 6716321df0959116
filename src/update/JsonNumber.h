#pragma once
// Numbers of the JSON bag: the exact decimal and currency kinds, and the locale-free conversions
// between number texts and values.
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string_view>

namespace kx {

// An exact decimal: a 96-bit unsigned mantissa, a sign and a scale of 0 to 28 decimal places.
class JsonDecimal {
public:
    static constexpr int MaxScale = 28;

    JsonDecimal() = default;

    // Reads a JSON number text (-?digits[.digits][e[+-]digits], leading zeros allowed). Digits
    // beyond the 28th decimal place are rounded half to even. nullopt when the text does not follow
    // that form or the value does not fit.
    static std::optional<JsonDecimal> FromText(std::string_view text);

    // Plain decimal notation without exponent and without trailing zeros after the point.
    QString ToText() const;

    bool IsNegative() const { return negative_ && !IsZero(); }
    bool IsZero() const { return hi_ == 0 && lo_ == 0; }
    int Scale() const { return scale_; }

    // Equal values compare equal whatever their scale (1.50 == 1.5) and sign of zero.
    bool operator==(const JsonDecimal& other) const;

private:
    std::uint64_t lo_ = 0;
    std::uint32_t hi_ = 0;
    int scale_ = 0;
    bool negative_ = false;
};

// A currency amount: a 64-bit integer count of ten-thousandths.
struct JsonCurrency {
    qint64 units = 0;

    QString ToText() const;
    bool operator==(const JsonCurrency&) const = default;
};

// Converts a collected JSON number text to a 64-bit float. Values too small for a float become a
// zero of the same sign; nullopt when the text does not follow the number form or overflows.
std::optional<double> JsonNumberToDouble(std::string_view text);

// Shortest texts that read back to the same value, "." as decimal point and a lower-case "e"
// exponent; nullopt for infinities and NaN, which JSON cannot carry.
std::optional<QString> JsonDoubleText(double value);
std::optional<QString> JsonSingleText(float value);

} // namespace kx
