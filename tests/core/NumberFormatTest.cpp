#include "core/NumberFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

struct QuotientCase {
    long long mantissa;
    int decimals;
    int divisor;
    const char* text;
};

// Expected texts from exact decimal arithmetic.
const QuotientCase kQuotients[] = {
    {52592LL, 5, 60, "0.00876533333333333"}, // a double gives ...334
    {0LL, 0, 60, "0"},
    {3000000LL, 5, 60, "0.5"},
    {1500000LL, 5, 60, "0.25"},
    {45LL, 0, 60, "0.75"},
    {10LL, 0, 60, "0.166666666666667"},
    {5999999LL, 5, 60, "0.999999833333333"},
    {59999999LL, 6, 60, "0.999999983333333"},
    {1LL, 5, 60, "0.000000166666666666667"},
    {-52592LL, 5, 60, "-0.00876533333333333"},
    {123456789012LL, 3, 7, "17636684.1445714"},
    {599999999999999999LL, 17, 60, "0.1"}, // rounding carries into a new digit
    {1LL, 0, 3, "0.333333333333333"},
    {2LL, 0, 3, "0.666666666666667"},
};

TEST(NumberFormatTest, QuotientIsRoundedFromTheExactValue)
{
    for (const QuotientCase& c : kQuotients)
        EXPECT_EQ(kx::FormatQuotientPlain(c.mantissa, c.decimals, c.divisor), QByteArray(c.text))
            << c.mantissa << "e-" << c.decimals << " / " << c.divisor;
}

// Every minutes value with five decimals, sampled: the exact text reads back within half a unit of
// the 15th digit of the quotient, and agrees with the binary path's text but for that last digit.
TEST(NumberFormatTest, QuotientAgreesWithTheBinaryPathButForTheLastDigit)
{
    int differing = 0;
    for (long long m = 0; m < 6000000; m += 37) {
        const QByteArray exact = kx::FormatQuotientPlain(m, 5, 60);
        const QByteArray binary = kx::FormatPlain(double(m) / 1e5 / 60.0);
        double back = 0;
        std::from_chars(exact.constData(), exact.constData() + exact.size(), back);
        const double q = double(m) / 6e6;
        EXPECT_LE(std::fabs(back - q), q * 6e-15 + 1e-300) << m;
        if (exact != binary) {
            ++differing;
            EXPECT_EQ(exact.size(), binary.size()) << m;
            EXPECT_EQ(exact.chopped(1), binary.chopped(1)) << m;
        }
    }
    EXPECT_LT(differing, 100);
}

} // namespace
