#pragma once
// Numbers written into files (CSV, KML, map script, PDF, JSON). They never depend on the user's
// locale: every digit is produced here.
#include <QByteArray>

namespace kx {

// Fixed decimals ("###0.00"): at least one integer digit, no grouping, exactly `decimals` decimals,
// halves rounded away from zero, "." as separator. The value is first taken to 15 significant
// digits, so 1.005 rounds to 1.01 as it reads. A result of zero carries no sign.
QByteArray FormatFixed(double value, int decimals);

// Up to 15 significant digits, no exponent, no trailing zeros: 595.28 gives "595.28", 842 "842".
QByteArray FormatPlain(double value);

// The exact quotient mantissa / (10^decimals * divisor) in FormatPlain's form: rounded to 15
// significant digits from the exact decimal value, not from a binary double, so minutes 00.52592
// divided by 60 give "0.00876533333333333" (a double says ...334). divisor > 0.
QByteArray FormatQuotientPlain(long long mantissa, int decimals, int divisor);

// A whole number as plain digits.
QByteArray FormatWhole(long long value);

// Nearest whole number, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
double RoundHalfEven(double value);

} // namespace kx
