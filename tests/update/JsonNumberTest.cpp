// Number texts to values and back, without the locale.
#include "JsonTestUtil.h"

#include <cmath>

namespace kx::test {

TEST(JsonNumberTest, DecimalFromText)
{
    struct Case {
        const char* text;
        const char* value;  // nullptr: refused
    };
    // Trailing zeros and the sign of zero are dropped ("-1.50" gives -1.5, "-0" gives 0), and
    // exponents are written out in full. The 29-digit integer is the largest accepted, and adding
    // one is refused. Half-way cases round to even: ...15 rounds up to ...2, ...25 stays ...2, and
    // ...251, being above half, gives ...3. Underflow, even with a huge negative exponent, reads
    // as 0. A point needs a digit after it.
    const Case cases[] = {
        {"0.1", "0.1"},
        {"-1.50", "-1.5"},
        {"007", "7"},
        {"-0", "0"},
        {"0.000", "0"},
        {"1e2", "100"},
        {"1.5e-3", "0.0015"},
        {"1E+2", "100"},
        {"1e28", "10000000000000000000000000000"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        {"7922816251426433759354395033.5", "7922816251426433759354395033.5"},
        // Too many digits: rounded once, half to even, to what 96 bits and 28 places hold.
        {"7922816251426433759354395033.56", "7922816251426433759354395034"},
        {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},
        {"0.00000000000000000000000000025", "0.0000000000000000000000000002"},
        {"0.000000000000000000000000000251", "0.0000000000000000000000000003"},
        {"1.00000000000000000000000000005", "1"},
        {"1e-400", "0"},
        {"1e-999999999999999999999", "0"},
        {"79228162514264337593543950336", nullptr},
        {"1e29", nullptr},
        {"1e999999999999999999999", nullptr},
        {"1.", nullptr},
        {"1.e5", nullptr},
        {"-", nullptr},
        {"1e", nullptr},
        {"1e5-", nullptr},
        {"1e-+5", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<JsonDecimal> d = JsonDecimal::FromText(c.text);
        if (!c.value) {
            EXPECT_FALSE(d.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(d.has_value()) << c.text;
        // The text is compared in canonical form, so "007" must come back as "7".
        EXPECT_EQ(d->ToText(), QString::fromLatin1(c.value)) << c.text;
    }
    // Equality ignores scale and the sign of zero, but not the sign or magnitude of non-zero
    // values.
    EXPECT_EQ(*JsonDecimal::FromText("1.50"), *JsonDecimal::FromText("1.5"));
    EXPECT_EQ(*JsonDecimal::FromText("-0.0"), *JsonDecimal::FromText("0"));
    EXPECT_FALSE(*JsonDecimal::FromText("0.1") == *JsonDecimal::FromText("-0.1"));
    EXPECT_FALSE(*JsonDecimal::FromText("10") == *JsonDecimal::FromText("1"));
}

TEST(JsonNumberTest, DoubleFromText)
{
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The largest finite double and subnormals are accepted. Anything above the largest finite
    // double is refused, while underflow reads as 0. A leading plus, hex, inf and nan are not
    // number text.
    const Case cases[] = {
        {"0", 0.0},
        {"-12.5e1", -125.0},
        {"007", 7.0},
        {"1E2", 100.0},
        {"1e-310", 1e-310},  // subnormal, still a value
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000001", 1e-79},
        {"1e-400", 0.0},
        {"123e-10000000", 0.0},
        {"1e400", std::nullopt},
        {"1.8e308", std::nullopt},
        {"1.", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e5-", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"+1", std::nullopt},
    };
    // A refused text yields nullopt, which compares equal only to an empty expected value.
    for (const Case& c : cases) EXPECT_EQ(JsonNumberToDouble(c.text), c.value) << c.text;
    // Underflow keeps the sign, so "-1e-400" gives negative zero, just as "-0" does.
    EXPECT_TRUE(std::signbit(*JsonNumberToDouble("-1e-400")));
    EXPECT_TRUE(std::signbit(*JsonNumberToDouble("-0")));
}

TEST(JsonNumberTest, DoubleTextReadsBack)
{
    // Each double, including the smallest subnormal, must turn into text that reads back as the
    // very same value.
    for (double v : {0.1, 1.0 / 3, -2.5e-300, 6.02214076e23, 4.9406564584124654e-324, 123456789012345678.0}) {
        const std::optional<QString> text = JsonDoubleText(v);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(JsonNumberToDouble(text->toStdString()), v) << text->toStdString();
    }
    // NaN and infinities have no JSON text, for doubles and for singles alike.
    EXPECT_FALSE(JsonDoubleText(std::nan("")).has_value());
    EXPECT_FALSE(JsonSingleText(-INFINITY).has_value());
}

} // namespace kx::test
