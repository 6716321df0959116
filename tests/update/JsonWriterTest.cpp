// Writing bags as JSON text: exact output in both layouts, escapes, number kinds and refusals.
#include "JsonTestUtil.h"
#include "update/JsonWriter.h"

#include <cmath>
#include <limits>

namespace kx::test {
namespace N = JsonErrorNumber;

namespace {

// The object a = 1, b = [true].
JsonBagPtr SmallObject()
{
    JsonBagPtr bag = JsonBag::Create();
    bag->SetItem("a", 1);
    bag->AddNewArray("b")->SetItem(true);
    return bag;
}

} // namespace

TEST(JsonWriterTest, EmptyBagsInBothLayouts)
{
    for (bool whitespace : {false, true}) {
        JsonBag bag;
        bag.SetWhitespace(whitespace);
        EXPECT_EQ(bag.JSON(), QStringLiteral("{}"));
        bag.SetIsArray(true);
        EXPECT_EQ(bag.JSON(), QStringLiteral("[]"));
    }
}

TEST(JsonWriterTest, CompactOutput)
{
    JsonBag bag;
    bag.SetItem("a", 1);
    const JsonBagPtr b = bag.AddNewArray("b");
    b->SetItem(true);
    b->SetItem(nullptr);
    b->SetItem("x");
    EXPECT_EQ(bag.JSON(), QStringLiteral(R"({"a":1,"b":[true,null,"x"]})"));
}

TEST(JsonWriterTest, WhitespaceLayouts)
{
    struct Case {
        int indent;
        QString newLine;
        QString expected;
    };
    const Case cases[] = {
        {4, "\r\n", "{\r\n    \"a\":1,\r\n    \"b\":[\r\n        true\r\n    ]\r\n}"},
        {4, "\n", "{\n    \"a\":1,\n    \"b\":[\n        true\n    ]\n}"},
        {2, "\r\n", "{\r\n  \"a\":1,\r\n  \"b\":[\r\n    true\r\n  ]\r\n}"},
        {1, "<br>", "{<br> \"a\":1,<br> \"b\":[<br>  true<br> ]<br>}"},
    };
    for (const Case& c : cases) {
        const JsonBagPtr bag = SmallObject();
        bag->SetWhitespace(true);
        bag->SetWhitespaceIndent(c.indent);
        bag->SetWhitespaceNewLine(c.newLine);
        EXPECT_EQ(bag->JSON(), c.expected) << c.indent;
    }
}

TEST(JsonWriterTest, WhitespaceNesting)
{
    const JsonBagPtr bag = Parsed(R"([{"e":[],"o":{}},[[1,2]],"s"])");
    bag->SetWhitespace(true);
    bag->SetWhitespaceNewLine("\n");
    EXPECT_EQ(bag->JSON(), QStringLiteral("[\n"
                                          "    {\n"
                                          "        \"e\":[],\n"
                                          "        \"o\":{}\n"
                                          "    },\n"
                                          "    [\n"
                                          "        [\n"
                                          "            1,\n"
                                          "            2\n"
                                          "        ]\n"
                                          "    ],\n"
                                          "    \"s\"\n"
                                          "]"));
}

TEST(JsonWriterTest, LayoutComesFromTheBagBeingWritten)
{
    const JsonBagPtr bag = SmallObject();
    bag->Item("b").Bag()->SetWhitespace(true);
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"({"a":1,"b":[true]})"));
    bag->SetWhitespace(true);
    bag->SetWhitespaceNewLine("\n");
    bag->Item("b").Bag()->SetWhitespace(false);
    EXPECT_EQ(bag->JSON(), QStringLiteral("{\n    \"a\":1,\n    \"b\":[\n        true\n    ]\n}"));
}

TEST(JsonWriterTest, StringEscapes)
{
    struct Case {
        QString text;
        QString written;
    };
    const Case cases[] = {
        {QStringLiteral("/\t\u0001\u2028\uFEFF\u00e9"), QStringLiteral(R"("/\t\u0001\u2028\uFEFF)") + QChar(0xE9) + u'"'},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {QString(QChar(0)) + QChar(0x1F) + QChar(0x7F) + QChar(0x9F), R"("\u0000\u001F\u007F\u009F")"},
        {" !#[]~", R"(" !#[]~")"},
        {QString(QChar(0xA0)) + QChar(0x034E) + QChar(0x034F) + QChar(0x0350), QString("\"") + QChar(0xA0) + QChar(0x034E) + "\\u034F" + QChar(0x0350) + "\""},
        {QString(QChar(0x200A)) + QChar(0x200B) + QChar(0x200F) + QChar(0x2010), QString("\"") + QChar(0x200A) + "\\u200B\\u200F" + QChar(0x2010) + "\""},
        {QString(QChar(0x2027)) + QChar(0x2029) + QChar(0x202E) + QChar(0x202F) + QChar(0x2060),
         QString("\"") + QChar(0x2027) + "\\u2029\\u202E" + QChar(0x202F) + "\\u2060\""},
        {QString(QChar(0xFE00)) + QChar(0xFE01) + QChar(0xFE0F) + QChar(0xFE10), QString("\"") + QChar(0xFE00) + "\\uFE01\\uFE0F" + QChar(0xFE10) + "\""},
        {QString(QChar(0xFFFC)) + QChar(0xFFFD) + QChar(0xFFFE), QString("\"") + QChar(0xFFFC) + "\\uFFFD" + QChar(0xFFFE) + "\""},
        {QStringLiteral("\U0001D11E"), R"("\uD834\uDD1E")"},
        {"", R"("")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonWriter::EscapeString(c.text), c.written);
        JsonBag bag;
        bag.SetItem(c.text, c.text);  // names are escaped the same way
        EXPECT_EQ(bag.JSON(), u'{' + c.written + u':' + c.written + u'}');
        JsonBag back;
        back.SetJSON(bag.JSON());
        EXPECT_EQ(back.Item(c.text).Text(), c.text);
    }
}

TEST(JsonWriterTest, NumberKinds)
{
    struct Case {
        JsonValue value;
        const char* written;
    };
    const Case cases[] = {
        {JsonValue(), "null"},
        {JsonValue(nullptr), "null"},
        {JsonValue(true), "true"},
        {JsonValue(false), "false"},
        {JsonValue(quint8(255)), "255"},
        {JsonValue(qint16(-32768)), "-32768"},
        {JsonValue(qint32(-2147483647 - 1)), "-2147483648"},
        {JsonValue(0.25f), "0.25"},
        {JsonValue(0.1f), "0.1"},
        {JsonValue(0.5), "0.5"},
        {JsonValue(-0.1), "-0.1"},
        {JsonValue(1e21), "1e+21"},
        {JsonValue(1e-7), "1e-07"},
        {JsonValue(123456.0), "123456"},
        {JsonValue(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
        {JsonValue(std::numeric_limits<double>::denorm_min()), "5e-324"},
        {JsonValue(JsonCurrency{15000}), "1.5"},
        {JsonValue(JsonCurrency{-1}), "-0.0001"},
        {JsonValue(JsonCurrency{std::numeric_limits<qint64>::min()}), "-922337203685477.5808"},
        {JsonValue(*JsonDecimal::FromText("-1.50")), "-1.5"},
        {JsonValue(*JsonDecimal::FromText("0.1")), "0.1"},
    };
    for (const Case& c : cases) {
        JsonBag bag;
        bag.SetIsArray(true);
        bag.SetItem(c.value);
        EXPECT_EQ(bag.JSON(), QStringLiteral("[%1]").arg(QLatin1String(c.written)));
    }
}

TEST(JsonWriterTest, UnsupportedValuesRefused)
{
    JsonBag bag;
    bag.SetItem("when", QDateTime(QDate(2024, 5, 1), QTime(12, 0)));  // storing works
    EXPECT_TRUE(Raises([&] { bag.JSON(); }, N::UnsupportedType, "\"Item when\" unknown/unsupported type = 7"));

    struct Case {
        JsonValue value;
        const char* message;
    };
    const Case cases[] = {
        {JsonValue(std::numeric_limits<double>::infinity()), "Item \"x\" value inf failed to serialize"},
        {JsonValue(-std::numeric_limits<double>::infinity()), "Item \"x\" value -inf failed to serialize"},
        {JsonValue(std::numeric_limits<double>::quiet_NaN()), "Item \"x\" value nan failed to serialize"},
        {JsonValue(std::numeric_limits<float>::infinity()), "Item \"x\" value inf failed to serialize"},
        {JsonValue(std::nanf("")), "Item \"x\" value nan failed to serialize"},
    };
    for (const Case& c : cases) {
        JsonBag object;
        object.AddNewObject("outer")->SetItem("x", c.value);
        EXPECT_TRUE(Raises([&] { object.JSON(); }, N::SerializeFailed, c.message));
    }
    JsonBag array;
    array.SetIsArray(true);
    array.SetItem(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(Raises([&] { array.JSON(); }, N::SerializeFailed, "Item \"\" value inf failed to serialize"));
    // The bag itself stays usable once the value is replaced.
    array.SetItem(1, 2.0);
    EXPECT_EQ(array.JSON(), QStringLiteral("[2]"));
}

TEST(JsonWriterTest, NameWithQuoteIsEscaped)
{
    JsonBag bag;
    bag.SetItem("say \"hi\"", "ok");
    EXPECT_EQ(bag.JSON(), QStringLiteral(R"({"say \"hi\"":"ok"})"));
}

} // namespace kx::test
