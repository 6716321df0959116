// Reading JSON text into bags: grammar, leniencies, error numbers and positions.
#include "common/Checkers.h"
#include "JsonTestUtil.h"

#include <clocale>
#include <iostream>

namespace kx::test {
namespace N = JsonErrorNumber;

TEST(JsonParserTest, ErrorsCarryNumberAndPosition)
{
    struct Case {
        QString text;
        qint32 number;
        QString message;
    };
    // Positions count characters from 1. Text that holds only the four whitespace characters
    // reports character 5, one past the end, and a top-level scalar is refused. Most number errors
    // point at the number's first character: "[ 1e]" reports 3, after the space. DigitExpected,
    // SecondDecimalPoint and SecondExponentSign point at the offending character instead, and
    // NumberRanOffEnd has no position at all.
    const Case cases[] = {
        {"", N::Expected, "Expected either { or [ at character 1"},
        {" \t\r\n", N::Expected, "Expected either { or [ at character 5"},
        {"  x[]", N::Expected, "Expected either { or [ at character 3"},
        {"1", N::Expected, "Expected either { or [ at character 1"},
        {"[1,,2]", N::EmptyValue, "Empty value at character 3"},
        {"[1,]", N::EmptyValue, "Empty value at character 3"},
        {"[,1]", N::EmptyValue, "Empty value at character 1"},
        {"[ , ]", N::EmptyValue, "Empty value at character 2"},
        {R"({"a":1,})", N::EmptyValue, "Empty value at character 7"},
        {"{,}", N::EmptyValue, "Empty value at character 1"},
        {"[truex]", N::BadValue, "Bad value at character 6"},
        {"[nul]", N::BadValue, "Bad value at character 2"},
        {"[nul", N::BadValue, "Bad value at character 2"},
        {"['a']", N::BadValue, "Bad value at character 2"},
        {"[+1]", N::BadValue, "Bad value at character 2"},
        {"[\"a\tb\"]", N::InvalidStringCharacter, "Invalid string character at 4"},
        {"[\"a\nb\"]", N::InvalidStringCharacter, "Invalid string character at 4"},
        {QString("[\"") + QChar(0) + "\"]", N::InvalidStringCharacter, "Invalid string character at 3"},
        {R"(["\uZZZZ"])", N::BadEscape, "Bad string character escape at character 5"},
        {R"(["\u00G0"])", N::BadEscape, "Bad string character escape at character 5"},
        {R"(["\u12)", N::BadEscape, "Bad string character escape at character 5"},
        {R"(["\x"])", N::BadEscape, "Bad string character escape at character 4"},
        {R"(["\)", N::BadEscape, "Bad string character escape at character 4"},
        {R"(["abc)", N::Expected, "Expected \" at character 6"},
        {R"({"abc)", N::Expected, "Expected \" at character 6"},
        {R"({"a" 1})", N::Expected, "Expected : at character 6"},
        {"{a:1}", N::Expected, "Expected , or } at character 1"},
        {R"({"a":1 x})", N::Expected, "Expected , or } at character 7"},
        {"{]", N::Expected, "Expected , or } at character 1"},
        {"[-.5]", N::DigitExpected, "Digit expected at character 3"},
        {"[1.2.3]", N::SecondDecimalPoint, "Second decimal point at character 5"},
        {"[1e+-5]", N::SecondExponentSign, "Second exponent sign at character 5"},
        {"[1", N::NumberRanOffEnd, "Ran off end of JSON text while parsing a number"},
        {"[1.5e3", N::NumberRanOffEnd, "Ran off end of JSON text while parsing a number"},
        {"[-]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[ 1e]", N::NumberOverflow, "Number overflow or parse error at character 3"},
        {"[1e5-]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[1.]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[1.e5]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[-e5]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[1e400]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[-1e400]", N::NumberOverflow, "Number overflow or parse error at character 2"},
        {"[:]", N::UnexpectedColon, "Unexpected \":\" at character 2"},
        {R"({"a"::1})", N::UnexpectedColon, "Unexpected \":\" at character 6"},
        {"[1:2]", N::UnexpectedColon, "Unexpected \":\" at character 3"},
    };
    for (const Case& c : cases) {
        // A fresh bag per case, so a part parsed by one case cannot affect the next.
        JsonBag bag;
        EXPECT_TRUE(Raises([&] { bag.SetJSON(c.text); }, c.number, c.message)) << c.text.toStdString();
    }
}

TEST(JsonParserTest, TextEndingEarlyIsInvalidArgument)
{
    // Where a value, a separator or a closing bracket is due; reported at the character after the end.
    const QString texts[] = {"[", "[1,", "[ \r\n", "{", R"({"a")", R"({"a":)", R"({"a" )", R"({"a":true)", "[[]", "[true"};
    for (const QString& text : texts) {
        JsonBag bag;
        // The position is one past the last character, so "[1," of size 3 reports character 4.
        const QString message = QStringLiteral("Invalid procedure call or argument: JSON text ended at character %1")
                                    .arg(text.size() + 1);
        EXPECT_TRUE(Raises([&] { bag.SetJSON(text); }, N::InvalidArgument, message)) << text.toStdString();
    }
}

TEST(JsonParserTest, NestingLimit)
{
    const int limit = JsonBag::MaxDepth;
    JsonBag bag;
    // Exactly MaxDepth levels parse, holding one item at the top.
    bag.SetJSON(QString(limit, u'[') + QString(limit, u']'));
    EXPECT_EQ(bag.Count(), 1);
    const QString tooDeep = QString(limit + 1, u'[') + QString(limit + 1, u']');
    // The refused bracket is number limit+1, and the message names 512 levels outright, so it must
    // agree with MaxDepth.
    EXPECT_TRUE(Raises([&] { bag.SetJSON(tooDeep); }, N::NestingTooDeep,
                       QStringLiteral("Nesting deeper than 512 levels at character %1").arg(limit + 1)));
    QString objects;
    for (int i = 0; i < 100000; ++i) objects += QStringLiteral(R"({"a":)");
    // 100000 unclosed objects are refused by depth before the parser reaches the end of the text.
    EXPECT_TRUE(Raises([&] { bag.SetJSON(objects); }, N::NestingTooDeep));
}

TEST(JsonParserTest, StructureAndLeniencies)
{
    struct Case {
        QString text;
        QString written;  // compact JSON of the result
    };
    // Literals are read case-insensitively, leading zeros are dropped, and adjacent values need no
    // comma ("[1-2]" gives two numbers). Negative zero survives as -0. Escape letters are
    // case-insensitive too, and \/ is written back as a plain slash.
    const Case cases[] = {
        {"[]", "[]"},
        {"{}", "{}"},
        {"{ \r\n\t }", "{}"},
        {" \t\r\n [ 1 ] ", "[1]"},
        {"[1] [2]", "[1]"},          // text after the closing bracket is ignored
        {"{}}garbage", "{}"},
        {"[1 2 3]", "[1,2,3]"},      // no comma needed
        {"[1\"a\"[]{}]", R"([1,"a",[],{}])"},
        {R"({"a":1 "b":2})", R"({"a":1,"b":2})"},
        {R"({"a":1,"b":2,"a":3})", R"({"b":2,"a":3})"},  // a repeated name keeps the later value, last
        {R"({"a":1,"b":2,"a":3,"c":{"x":1,"x":2},"b":4,"a":5})", R"({"c":{"x":2},"b":4,"a":5})"},
        {"[TRUE,True,NULL,fAlSe,null]", "[true,true,null,false,null]"},
        {"[truefalse]", "[true,false]"},
        {"[007,-01,0.50]", "[7,-1,0.5]"},
        {"[1-2]", "[1,-2]"},
        {"[1E2,1e+2,25e-1,-0]", "[100,100,2.5,-0]"},
        {"[1e-400,-1e-400]", "[0,-0]"},  // underflow reads as zero
        {R"(["\/\"\\\b\f\n\r\t"])", R"(["/\"\\\b\f\n\r\t"])"},
        {R"(["\N\T\U00e9\u00E9"])", "[\"\\n\\t\u00e9\u00e9\"]"},
        {R"({"":""})", R"({"":""})"},
        {R"({ "k" : [ { } ] })", R"({"k":[{}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        JsonBag bag;
        // Each case writes back compactly because a new bag has whitespace off.
        bag.SetJSON(c.text);
        EXPECT_EQ(bag.JSON(), c.written);
    }
}

TEST(JsonParserTest, ValueKinds)
{
    // Parsed numbers are doubles; objects and arrays come back as child bags of the matching kind.
    const JsonBagPtr bag = Parsed(R"({"n":null,"t":true,"f":false,"d":-12.5e1,"s":"x","o":{},"a":[]})");
    EXPECT_TRUE(bag->Item("n").IsNull());
    EXPECT_EQ(*bag->Item("t").Get<bool>(), true);
    EXPECT_EQ(*bag->Item("f").Get<bool>(), false);
    EXPECT_EQ(*bag->Item("d").Get<double>(), -125.0);
    EXPECT_EQ(bag->Item("s").Text(), QStringLiteral("x"));
    EXPECT_FALSE(bag->Item("o").Bag()->IsArray());
    EXPECT_TRUE(bag->Item("a").Bag()->IsArray());
}

TEST(JsonParserTest, StringsKeepCodeUnits)
{
    const JsonBagPtr bag = Parsed(R"(["\u00e9", "\uD834\uDD1E", "\uDD1E", "é€𝄞"])");
    EXPECT_EQ(bag->Item(1).Text(), QStringLiteral("\u00e9"));
    EXPECT_EQ(bag->Item(2).Text(), QStringLiteral("\U0001D11E"));
    const QString lone = bag->Item(3).Text();
    // A lone low surrogate is kept as a single unit, not replaced or refused.
    ASSERT_EQ(lone.size(), 1);
    EXPECT_EQ(lone[0].unicode(), 0xDD1E);
    EXPECT_EQ(bag->Item(4).Text(), QStringLiteral("é€𝄞"));
}

TEST(JsonParserTest, DecimalModeKeepsExactDecimals)
{
    JsonBag bag;
    bag.SetDecimalMode(true);
    // In decimal mode every number, nested ones included, is read as a JsonDecimal.
    bag.SetJSON(R"({"p":0.1,"big":79228162514264337593543950335,"e":1.5E-3,"c":[2]})");
    const std::optional<JsonDecimal> p = bag.Item("p").Get<JsonDecimal>();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(*p, *JsonDecimal::FromText("0.1"));
    // The scale counts the digits after the point, so 0.1 has scale 1.
    EXPECT_EQ(p->Scale(), 1);
    EXPECT_EQ(bag.Item("big").Get<JsonDecimal>()->ToText(), QStringLiteral("79228162514264337593543950335"));
    EXPECT_EQ(bag.Item("e").Get<JsonDecimal>()->ToText(), QStringLiteral("0.0015"));
    EXPECT_TRUE(bag.Item("c").Bag()->Item(1).Get<JsonDecimal>().has_value());
    // The exponent form is written back expanded, 1.5E-3 as 0.0015.
    EXPECT_EQ(bag.JSON(), QStringLiteral(R"({"p":0.1,"big":79228162514264337593543950335,"e":0.0015,"c":[2]})"));
    // A decimal too large to hold is refused with NumberOverflow at the number's first character,
    // not rounded.
    EXPECT_TRUE(Raises([&] { bag.SetJSON("[79228162514264337593543950336]"); }, N::NumberOverflow,
                       "Number overflow or parse error at character 2"));
}

TEST(JsonParserTest, ErrorKeepsItemsParsedBefore)
{
    JsonBag bag;
    bag.SetJSON(R"({"old":1})");
    // Character 16 is the x. By then the bag had turned into an array and stored 1 and "two".
    EXPECT_TRUE(Raises([&] { bag.SetJSON(R"([1, "two", [3, x]])"); }, N::BadValue, "Bad value at character 16"));
    EXPECT_TRUE(bag.IsArray());
    EXPECT_EQ(bag.JSON(), QStringLiteral(R"([1,"two"])"));  // the unfinished child is not stored

    // Members replaced by a repeated name before the error are gone, not left half removed.
    JsonBag obj;
    // The text stops after "b": with a JsonError. The second "a" had already replaced the first,
    // so a single member remains.
    EXPECT_THROW(obj.SetJSON(R"({"a":1,"a":2,"b":)"), JsonError);
    EXPECT_EQ(obj.Count(), 1);
    EXPECT_EQ(obj.JSON(), QStringLiteral(R"({"a":2})"));
}

TEST(JsonParserTest, Utf8InputAndByteOrderMark)
{
    JsonBag bag;
    // The leading three bytes are the UTF-8 byte order mark, which is skipped before parsing.
    bag.SetJSONUtf8("\xEF\xBB\xBF{\"caf\xC3\xA9\":\"\xE2\x82\xAC\"}");
    EXPECT_EQ(bag.Item(QStringLiteral("caf\u00e9")).Text(), QStringLiteral("\u20ac"));
    bag.SetJSONUtf8("[\"\xF0\x9D\x84\x9E\"]");
    EXPECT_EQ(bag.Item(1).Text(), QStringLiteral("\U0001D11E"));
    // A mark left in decoded text is skipped too; positions still count it.
    bag.SetJSON(QChar(0xFEFF) + QStringLiteral("[1]"));
    EXPECT_EQ(bag.Count(), 1);
    // The skipped mark still counts as character 1, so the stray comma reports character 2.
    EXPECT_TRUE(Raises([&] { bag.SetJSON(QChar(0xFEFF) + QStringLiteral("[,]")); }, N::EmptyValue,
                       "Empty value at character 2"));
    // Only a leading mark, and only one.
    EXPECT_TRUE(Raises([&] { bag.SetJSONUtf8("\xEF\xBB\xBF\xEF\xBB\xBF[]"); }, N::Expected));
    // A mark after a space is not skipped and is reported at character 2.
    EXPECT_TRUE(Raises([&] { bag.SetJSONUtf8(" \xEF\xBB\xBF[]"); }, N::Expected,
                       "Expected either { or [ at character 2"));
}

TEST(JsonParserTest, NumbersIgnoreLocale)
{
    // Copies the current C locale name before any change, since the pointer setlocale returns may
    // not stay valid.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // Any decimal-comma locale the system has will do; the check holds without one as well.
    bool commaLocale = false;
    // Stops at the first locale the system accepts, whether or not its decimal point is a comma.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name)) {
            commaLocale = std::string(std::localeconv()->decimal_point) == ",";
            break;
        }
    }
    const QLocale oldQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    JsonBag bag;
    bag.SetJSON("[0.5,1e3]");
    // Both the read and the write happen while the changed C and Qt locales are in force.
    const double half = *bag.Item(1).Get<double>();
    const QString written = bag.JSON();
    // Restores both locales before the checks, so later tests run under the locale they started
    // with.
    std::setlocale(LC_ALL, old.c_str());
    QLocale::setDefault(oldQt);
    EXPECT_EQ(half, 0.5);
    EXPECT_EQ(written, QStringLiteral("[0.5,1000]"));
    // Only when no comma locale was found does this macro fire, and by then the checks above have
    // already run under the changed Qt locale.
    if (!commaLocale) KX_SKIP_WITHOUT("no decimal-comma C locale installed; only the Qt default locale was changed");
}

} // namespace kx::test
