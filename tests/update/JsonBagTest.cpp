// The bag's members: keys, positions, names, settings, copies and the error catalogue.
#include "JsonTestUtil.h"

#include <functional>

namespace kx::test {
namespace N = JsonErrorNumber;

namespace {

// Builds a fresh array bag from the given values, in order. IsArray is set before anything is
// added because the kind is locked once the bag holds items.
JsonBagPtr ArrayOf(std::initializer_list<JsonValue> values)
{
    JsonBagPtr bag = JsonBag::Create();
    bag->SetIsArray(true);
    // The one-argument SetItem passes a Null key, which appends on an array.
    for (const JsonValue& v : values) bag->SetItem(v);
    return bag;
}

// Dereferences the optional without a check, so the item must read as a double. Numbers read from
// JSON text do, as the later checks on parsed "A" and "v" show.
double DoubleAt(const JsonBag& bag, const JsonKey& key) { return *bag.Item(key).Get<double>(); }

} // namespace

// A default-constructed bag is an empty object: no decimal mode and no whitespace. Indent is 4 and
// the line break is CR LF.
TEST(JsonBagTest, NewBagIsEmptyObjectWithDefaults)
{
    JsonBag bag;
    EXPECT_FALSE(bag.IsArray());
    EXPECT_EQ(bag.Count(), 0);
    EXPECT_FALSE(bag.DecimalMode());
    EXPECT_FALSE(bag.Whitespace());
    EXPECT_EQ(bag.WhitespaceIndent(), 4);
    EXPECT_EQ(bag.WhitespaceNewLine(), QStringLiteral("\r\n"));
    EXPECT_EQ(JsonBag::Version(), QStringList({"2", "1"}));
}

TEST(JsonBagTest, CatalogueNumbersAndMessages)
{
    // One row per catalogued error: the error object, the signed 32-bit number it must report, and
    // its exact message text.
    struct Case {
        JsonError error;
        qint32 decimal;
        const char* message;
    };
    // Where a constructor takes a position or text, that argument appears in the message. For
    // example, EmptyValue(3) gives "Empty value at character 3", and SerializeFailed("x", "inf")
    // puts both into the quoted sentence.
    const Case cases[] = {
        {JsonError::IsArrayLocked(), -2147182336, "Cannot change IsArray setting after items have been added"},
        {JsonError::KeyRequired(), -2147182332, "Key must be provided, a String or an index"},
        {JsonError::ArrayReadByName(), -2147182328, "Array values can only be acessed by index"},
        {JsonError::NotJsonItem(), -2147182326, "Simple Item cannot be retrieved as JSON text"},
        {JsonError::NameNotFound(), -2147182324, "Requested Item by key doesn't exist (case mismatch?)"},
        {JsonError::ForeignObject(), -2147182323, "JsonBag does not support other objects"},
        {JsonError::ArrayWriteByName(), -2147182322, "Array values can only be changed by index or added via Null"},
        {JsonError::ObjectWriteWithoutName(), -2147182320, "Object values can only be changed or added by key not by index"},
        {JsonError::ArrayRemoveByName(), -2147182308, "Must remove by index for arrays"},
        {JsonError::EmptyValue(3), -2147182304, "Empty value at character 3"},
        {JsonError::SecondDecimalPoint(5), -2147182300, "Second decimal point at character 5"},
        {JsonError::DigitExpected(3), -2147182296, "Digit expected at character 3"},
        {JsonError::SecondExponentSign(7), -2147182292, "Second exponent sign at character 7"},
        {JsonError::NumberRanOffEnd(), -2147182288, "Ran off end of JSON text while parsing a number"},
        {JsonError::NumberOverflow(2), -2147182284, "Number overflow or parse error at character 2"},
        {JsonError::InvalidStringCharacter(4), -2147182280, "Invalid string character at 4"},
        {JsonError::BadValue(6), -2147182276, "Bad value at character 6"},
        {JsonError::SerializeFailed("x", "inf"), -2147182272, "Item \"x\" value inf failed to serialize"},
        {JsonError::UnsupportedType("when", 7), -2147182268, "\"Item when\" unknown/unsupported type = 7"},
        {JsonError::Expected(":", 6), -2147182176, "Expected : at character 6"},
        {JsonError::BadEscape(5), -2147182160, "Bad string character escape at character 5"},
        {JsonError::UnexpectedColon(2), -2147182144, "Unexpected \":\" at character 2"},
        {JsonError::InvalidPropertyValue(), 380, "Invalid property value"},
    };
    // Every error must report its number, "JsonBag" as its source and the exact message. what()
    // only has to contain the message somewhere, not equal it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.Number(), c.decimal);
        EXPECT_EQ(c.error.Source(), QStringLiteral("JsonBag"));
        EXPECT_EQ(c.error.Message(), QString::fromUtf8(c.message));
        EXPECT_NE(std::string(c.error.what()).find(c.message), std::string::npos);
    }
    // The unsigned literal is cast to qint32, so the named constant is compared as the same 32-bit
    // pattern read as a signed number.
    EXPECT_EQ(N::ForeignObject, qint32(0x8004990Du));
}

TEST(JsonBagTest, MisuseRaisesItsError)
{
    // Both bags are shared by every case below. Any case that changed them would also affect later
    // cases and the closing checks.
    const JsonBagPtr object = Parsed(R"({"a":1,"b":2})");
    const JsonBagPtr array = Parsed("[1,2]");
    struct Case {
        const char* what;
        // std::function lets each row hold a lambda that captures the bags by reference.
        std::function<void()> action;
        qint32 number;
    };
    // Positions are 1-based: 0 is refused, and so is reading position 3 of a two-item array.
    // Name(3) on a two-member object is also out of range. The three setter cases pass values
    // outside the accepted indent range of 1 to 32, or an empty line break.
    const Case cases[] = {
        {"read with Null key", [&] { object->Item(JsonKey()); }, N::KeyRequired},
        {"CloneItem with Null key", [&] { array->CloneItem(nullptr); }, N::KeyRequired},
        {"ItemIsJSON with Null key", [&] { array->ItemIsJSON(JsonKey()); }, N::KeyRequired},
        {"read array by name", [&] { array->Item("a"); }, N::ArrayReadByName},
        {"ItemJSON of array item by name", [&] { array->ItemJSON("a"); }, N::ArrayReadByName},
        {"read missing name", [&] { object->Item("c"); }, N::NameNotFound},
        {"ItemJSON of plain value", [&] { object->ItemJSON("a"); }, N::NotJsonItem},
        {"read position 0", [&] { object->Item(0); }, N::InvalidArgument},
        {"read past the end", [&] { array->Item(3); }, N::InvalidArgument},
        {"write array by name", [&] { array->SetItem("x", 1); }, N::ArrayWriteByName},
        {"write array below 1", [&] { array->SetItem(0, 1); }, N::InvalidArgument},
        {"write object by position", [&] { object->SetItem(1, 1); }, N::ObjectWriteWithoutName},
        {"write object with Null key", [&] { object->SetItem(JsonValue(1)); }, N::ObjectWriteWithoutName},
        {"AddNewArray on object without name", [&] { object->AddNewArray(); }, N::ObjectWriteWithoutName},
        {"AddNewObject on array by name", [&] { array->AddNewObject("k"); }, N::ArrayWriteByName},
        {"remove array item by name", [&] { array->Remove("a"); }, N::ArrayRemoveByName},
        {"Name outside an object", [&] { object->Name(3); }, N::InvalidArgument},
        {"IsArray on non-empty bag", [&] { array->SetIsArray(true); }, N::IsArrayLocked},
        {"indent 0", [&] { object->SetWhitespaceIndent(0); }, N::InvalidPropertyValue},
        {"indent 33", [&] { object->SetWhitespaceIndent(33); }, N::InvalidPropertyValue},
        {"empty line break", [&] { object->SetWhitespaceNewLine(QString()); }, N::InvalidPropertyValue},
    };
    // Raises comes from the test utilities and checks that the action throws the given number. The
    // row's label is streamed in so a failure names the case.
    for (const Case& c : cases) EXPECT_TRUE(Raises(c.action, c.number)) << c.what;
    // Nothing changed on the way.
    EXPECT_EQ(object->JSON(), QStringLiteral(R"({"a":1,"b":2})"));
    EXPECT_EQ(array->JSON(), QStringLiteral("[1,2]"));
    // The refused SetWhitespaceIndent and SetWhitespaceNewLine calls left the defaults of 4 and CR
    // LF in place.
    EXPECT_EQ(object->WhitespaceIndent(), 4);
    EXPECT_EQ(object->WhitespaceNewLine(), QStringLiteral("\r\n"));
}

// Names are matched code unit for code unit, with no case folding and no Unicode normalisation.
TEST(JsonBagTest, NamesAreCaseSensitive)
{
    const JsonBagPtr bag = Parsed(R"({"A":1})");
    // The third argument also checks the message text. Its "(case mismatch?)" hint matches this
    // situation.
    EXPECT_TRUE(Raises([&] { bag->Item("a"); }, N::NameNotFound,
                       "Requested Item by key doesn't exist (case mismatch?)"));
    EXPECT_FALSE(bag->Exists("a"));
    EXPECT_TRUE(bag->Exists("A"));
    bag->SetItem("a", 2);
    // A precomposed É followed by t and é: a name distinct from the one on the next line.
    bag->SetItem(QStringLiteral("\u00C9t\u00E9"), 3);
    bag->SetItem(QStringLiteral("E\u0301te"), 4);  // other code units: another name
    // Four members: "A", "a" and the two accented names, since none of them matched an existing
    // one.
    EXPECT_EQ(bag->Count(), 4);
    EXPECT_EQ(DoubleAt(*bag, "A"), 1.0);
    // A value stored from an int reads back as qint32. The parsed 1 on the line above reads as a
    // double.
    EXPECT_EQ(*bag->Item("a").Get<qint32>(), 2);
}

TEST(JsonBagTest, StoringUnderExistingNameMovesMemberLast)
{
    // Writing to an existing name removes the old member and appends the new one at the end. So
    // {"a":1,"b":2} with a=3 becomes {"b":2,"a":3}.
    const JsonBagPtr bag = Parsed(R"({"a":1,"b":2})");
    bag->SetItem("a", 3);
    EXPECT_EQ(bag->Name(1).Name(), QStringLiteral("b"));
    EXPECT_EQ(bag->Name(2).Name(), QStringLiteral("a"));
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"({"b":2,"a":3})"));
    // Positions read objects too, and the name index follows removals.
    bag->Remove("b");
    // Once "b" is gone, "a" moves to position 1 and is still found by name.
    EXPECT_EQ(*bag->Item(1).Get<qint32>(), 3);
    EXPECT_EQ(*bag->Item("a").Get<qint32>(), 3);
}

TEST(JsonBagTest, ArrayWritesReplaceOrAppend)
{
    // Writes to a position inside the array replace that item. A Null key, or any position past
    // the end, appends.
    const JsonBagPtr bag = ArrayOf({1, 2, 3});
    // Position 2 is in range, so the 2 is replaced by "two" and the count stays 3.
    bag->SetItem(2, "two");
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"([1,"two",3])"));
    bag->SetItem(JsonKey(), 4);
    // Four items are present now, so 5 is one past the end and appends.
    bag->SetItem(4 + 1, 5);   // one past the end
    // 10 is far past the end, yet it simply appends as the sixth item. No nulls fill the gap, as
    // the expected JSON shows.
    bag->SetItem(10, 6);      // far past the end
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"([1,"two",3,4,5,6])"));
    EXPECT_TRUE(Raises([&] { bag->SetItem("k", 0); }, N::ArrayWriteByName,
                       "Array values can only be changed by index or added via Null"));
    EXPECT_TRUE(Raises([&] { bag->SetItem(0, 0); }, N::InvalidArgument));
    // Neither refused write added anything.
    EXPECT_EQ(bag->Count(), 6);
}

TEST(JsonBagTest, RemoveAndExists)
{
    // Removing position 2 of [1,2,3] shifts the 3 down into position 2.
    const JsonBagPtr array = ArrayOf({1, 2, 3});
    array->Remove(2);
    ASSERT_EQ(array->Count(), 2);
    EXPECT_EQ(*array->Item(2).Get<qint32>(), 3);
    // An out-of-range position, 0 and a Null key are all silently ignored by Remove. None of them
    // raises an error.
    array->Remove(7);
    array->Remove(0);
    array->Remove(JsonKey());
    EXPECT_EQ(array->Count(), 2);

    const JsonBagPtr object = Parsed(R"({"a":1})");
    // A missing name is ignored too. Objects can also be trimmed by position, as the next removal
    // shows.
    object->Remove("zz");
    EXPECT_EQ(object->Count(), 1);
    object->Remove(1);
    EXPECT_EQ(object->Count(), 0);

    const JsonBagPtr one = ArrayOf({true});
    EXPECT_TRUE(one->Exists(1));
    // Exists never raises an error. On an array, a name never matches, even one spelled like a
    // valid position. Position 0, a position past the end and the Null key all give false.
    EXPECT_FALSE(one->Exists("1"));
    EXPECT_FALSE(one->Exists(0));
    EXPECT_FALSE(one->Exists(2));
    EXPECT_FALSE(one->Exists(JsonKey()));
}

TEST(JsonBagTest, NameOnArrayGivesIndexBack)
{
    const JsonBagPtr bag = ArrayOf({1, 2});
    // On an array, Name hands back the position as a key, even 5 on a two-item bag. No range check
    // is made there.
    EXPECT_TRUE(bag->Name(5).IsPosition());
    EXPECT_EQ(bag->Name(5).Position(), 5);
    const JsonBagPtr object = Parsed(R"({"x":1,"y":2})");
    // On an object, Name(2) returns the second member's name as a key.
    EXPECT_EQ(object->Name(2), JsonKey("y"));
}

TEST(JsonBagTest, ItemIsReferenceCloneIsCopy)
{
    // Item hands out the stored child bag itself. Clone and CloneItem give independent deep
    // copies.
    const JsonBagPtr bag = Parsed(R"({"child":{"v":1}})");
    const JsonBagPtr clone = bag->Clone();
    // This edits the clone's child, so the original's "v" stays 1.
    clone->Item("child").Bag()->SetItem("v", 2);
    EXPECT_EQ(DoubleAt(*bag->Item("child").Bag(), "v"), 1.0);

    // Writing through Item reaches the original child, because Item returns the stored bag rather
    // than a copy.
    bag->Item("child").Bag()->SetItem("v", 3);
    EXPECT_EQ(*bag->Item("child").Bag()->Item("v").Get<qint32>(), 3);

    // CloneItem returns a copy of the child, so the write on the next line leaves the stored "v"
    // at 3.
    const JsonBagPtr copied = bag->CloneItem("child").Bag();
    copied->SetItem("v", 4);
    EXPECT_EQ(*bag->Item("child").Bag()->Item("v").Get<qint32>(), 3);
    EXPECT_EQ(bag->CloneItem("child").Bag()->JSON(), QStringLiteral(R"({"v":3})"));

    // A plain value comes back unchanged.
    EXPECT_EQ(*bag->Item("child").Bag()->CloneItem("v").Get<qint32>(), 3);

    // CloneItem write stores a copy; Item write stores the bag itself.
    const JsonBagPtr other = JsonBag::Create();
    // SetCloneItem stores a snapshot of the bag as it is now. SetItem, on the next line, stores
    // the bag itself, so later changes to bag show through "same" only.
    other->SetCloneItem("copy", JsonValue(bag));
    other->SetItem("same", JsonValue(bag));
    bag->SetItem("later", true);
    EXPECT_FALSE(other->Item("copy").Bag()->Exists("later"));
    EXPECT_TRUE(other->Item("same").Bag()->Exists("later"));
}

TEST(JsonBagTest, CloneKeepsSettingsAndKind)
{
    // An array whose items are an object (itself holding an array) and a string.
    const JsonBagPtr bag = Parsed(R"([{"a":[1]},"x"])");
    bag->SetWhitespaceIndent(2);
    bag->SetDecimalMode(true);
    const JsonBagPtr clone = bag->Clone();
    EXPECT_TRUE(clone->IsArray());
    EXPECT_EQ(clone->WhitespaceIndent(), 2);
    EXPECT_TRUE(clone->DecimalMode());
    // Item(1) is the object {"a":[1]}. Its indent of 2 comes from the cloned parent.
    EXPECT_EQ(clone->Item(1).Bag()->WhitespaceIndent(), 2);
    EXPECT_TRUE(SameBag(*bag, *clone));
    // Different child pointers prove the copy is deep, not shared.
    EXPECT_NE(clone->Item(1).Bag(), bag->Item(1).Bag());
}

TEST(JsonBagTest, IsArrayOnlyWhileEmpty)
{
    // IsArray can be toggled only while the bag is empty. Clear empties the bag and also resets it
    // to an object.
    JsonBag bag;
    bag.SetIsArray(true);
    EXPECT_TRUE(bag.IsArray());
    bag.SetItem(1);
    EXPECT_TRUE(Raises([&] { bag.SetIsArray(false); }, N::IsArrayLocked,
                       "Cannot change IsArray setting after items have been added"));
    EXPECT_TRUE(bag.IsArray());
    // After Clear the bag is an empty object again, even though it was an array.
    bag.Clear();
    EXPECT_FALSE(bag.IsArray());
    EXPECT_EQ(bag.Count(), 0);
}

TEST(JsonBagTest, ClearKeepsSettings)
{
    // Clear drops the members but keeps the whitespace and decimal settings set beforehand.
    JsonBag bag;
    bag.SetWhitespace(true);
    bag.SetWhitespaceIndent(3);
    bag.SetWhitespaceNewLine("\n");
    bag.SetDecimalMode(true);
    bag.SetJSON(R"({"a":1})");
    bag.Clear();
    EXPECT_TRUE(bag.Whitespace());
    EXPECT_EQ(bag.WhitespaceIndent(), 3);
    EXPECT_EQ(bag.WhitespaceNewLine(), QStringLiteral("\n"));
    EXPECT_TRUE(bag.DecimalMode());
    EXPECT_FALSE(bag.Exists("a"));
}

TEST(JsonBagTest, IndentLimitsAccepted)
{
    // 1 and 32 are the inclusive limits of the indent. A refused 33 keeps the last accepted value.
    JsonBag bag;
    bag.SetWhitespaceIndent(1);
    EXPECT_EQ(bag.WhitespaceIndent(), 1);
    bag.SetWhitespaceIndent(32);
    EXPECT_EQ(bag.WhitespaceIndent(), 32);
    EXPECT_TRUE(Raises([&] { bag.SetWhitespaceIndent(33); }, N::InvalidPropertyValue));
    EXPECT_EQ(bag.WhitespaceIndent(), 32);
}

TEST(JsonBagTest, SettingsFlowToChildren)
{
    // Settings changed on the root reach children that already exist, however deep: here an array,
    // the object inside it, and that object's array.
    const JsonBagPtr bag = Parsed(R"({"list":[{"deep":[]}]})");
    const JsonBagPtr list = bag->Item("list").Bag();
    const JsonBagPtr deep = list->Item(1).Bag()->Item("deep").Bag();
    bag->SetWhitespace(true);
    bag->SetWhitespaceIndent(7);
    bag->SetWhitespaceNewLine("\n");
    bag->SetDecimalMode(true);
    for (const JsonBagPtr& b : {list, deep}) {
        EXPECT_TRUE(b->Whitespace());
        EXPECT_EQ(b->WhitespaceIndent(), 7);
        EXPECT_EQ(b->WhitespaceNewLine(), QStringLiteral("\n"));
        EXPECT_TRUE(b->DecimalMode());
    }
    // New children start with the parent's settings, whichever way they are made.
    const JsonBagPtr added = bag->AddNewObject("added");
    EXPECT_TRUE(added->Whitespace());
    EXPECT_EQ(added->WhitespaceIndent(), 7);
    EXPECT_FALSE(added->IsArray());
    EXPECT_TRUE(bag->AddNewArray("arr")->IsArray());
    // The parsed child inherits DecimalMode before its numbers are read, so 0.1 is stored as a
    // JsonDecimal.
    bag->SetItemJSON("parsed", "[[0.1]]");
    const JsonBagPtr parsed = bag->Item("parsed").Bag()->Item(1).Bag();
    EXPECT_TRUE(parsed->Whitespace());
    EXPECT_EQ(parsed->WhitespaceNewLine(), QStringLiteral("\n"));
    EXPECT_TRUE(parsed->Item(1).Get<JsonDecimal>().has_value());

    // Changing a child's setting leaves the parent alone.
    list->SetWhitespace(false);
    EXPECT_TRUE(bag->Whitespace());
    // The change on list flowed down to its descendant deep, while the root kept its own value.
    EXPECT_FALSE(deep->Whitespace());
}

TEST(JsonBagTest, ItemJsonReadsChildWithItsOwnSettings)
{
    // Only the child gets whitespace switched on.
    const JsonBagPtr bag = Parsed(R"({"c":{"a":1},"p":5})");
    bag->Item("c").Bag()->SetWhitespace(true);
    // ItemJSON writes the child with its own settings: default indent of four spaces and CR LF.
    // The parent's JSON stays compact because the parent's own Whitespace is still off.
    EXPECT_EQ(bag->ItemJSON("c"), QStringLiteral("{\r\n    \"a\":1\r\n}"));
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"({"c":{"a":1},"p":5})"));
    // ItemIsJSON is true for a child bag and false for a plain value like the 5.
    EXPECT_TRUE(bag->ItemIsJSON("c"));
    EXPECT_FALSE(bag->ItemIsJSON("p"));
    EXPECT_TRUE(Raises([&] { bag->ItemJSON("p"); }, N::NotJsonItem, "Simple Item cannot be retrieved as JSON text"));
}

TEST(JsonBagTest, ItemJsonWriteStoresNothingOnParseError)
{
    // SetItemJSON parses the text first and stores only when parsing succeeds.
    const JsonBagPtr bag = Parsed(R"({"a":1})");
    // The error points at the second comma, character 3 of "[1,,2]", and the bag keeps its single
    // member.
    EXPECT_TRUE(Raises([&] { bag->SetItemJSON("b", "[1,,2]"); }, N::EmptyValue, "Empty value at character 3"));
    EXPECT_EQ(bag->Count(), 1);
    bag->SetItemJSON("b", R"({"x":[true]})");
    // The parsed object is stored as a new member after "a".
    EXPECT_EQ(bag->JSON(), QStringLiteral(R"({"a":1,"b":{"x":[true]}})"));
    // A key that does not suit the bag stores nothing either.
    EXPECT_TRUE(Raises([&] { bag->SetItemJSON(JsonKey(), "[]"); }, N::ObjectWriteWithoutName));
    // The refused Null key on an object left the count at 2.
    EXPECT_EQ(bag->Count(), 2);
}

TEST(JsonBagTest, AddNewChildrenFollowStoreRules)
{
    // AddNewObject and AddNewArray store the new bag under the key the same way SetItem would, and
    // return it.
    const JsonBagPtr array = ArrayOf({1, 2});
    // Position 1 is in range, so the 1 is replaced by an empty object.
    const JsonBagPtr replaced = array->AddNewObject(1);
    // No key appends, so the new array lands at position 3.
    const JsonBagPtr appended = array->AddNewArray();
    EXPECT_EQ(array->Item(1).Bag(), replaced);
    EXPECT_EQ(array->Item(3).Bag(), appended);
    replaced->SetItem("k", "v");
    // SetItem(nullptr) appends a null into the appended array, which shows as [null] in the JSON.
    appended->SetItem(nullptr);
    EXPECT_EQ(array->JSON(), QStringLiteral(R"([{"k":"v"},2,[null]])"));
}

TEST(JsonBagTest, NewEnumGivesValuesInOrderChildrenByReference)
{
    // NewEnum yields the values in member order (z, a, m), not sorted by name. A child bag comes
    // back as the same pointer Item gives.
    const JsonBagPtr bag = Parsed(R"({"z":1,"a":[2],"m":"x"})");
    const std::vector<JsonValue> values = bag->NewEnum();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(*values[0].Get<double>(), 1.0);
    EXPECT_EQ(values[1].Bag(), bag->Item("a").Bag());
    EXPECT_EQ(values[2].Text(), QStringLiteral("x"));
}

TEST(JsonBagTest, BagInsideItselfIsRefused)
{
    // Storing a bag inside itself, or inside any of its descendants, raises BagInsideItself and
    // stores nothing.
    const JsonBagPtr root = JsonBag::Create();
    const JsonBagPtr child = root->AddNewArray("child");
    const JsonBagPtr grandchild = child->AddNewObject();
    for (const JsonBagPtr& holder : {root, child}) {
        // Root is stored into itself under "self", then into child, its descendant, by append with
        // a Null key.
        EXPECT_TRUE(Raises([&] { holder->SetItem(holder == root ? JsonKey("self") : JsonKey(), JsonValue(root)); },
                           N::BagInsideItself));
    }
    // child is grandchild's parent, so storing it below grandchild would form a loop.
    EXPECT_TRUE(Raises([&] { grandchild->SetItem("up", JsonValue(child)); }, N::BagInsideItself));
    EXPECT_TRUE(Raises([&] { root->SetItem("self", JsonValue(root)); }, N::BagInsideItself));
    // All refusals left the tree as built: root, its "child" array, and the empty grandchild.
    EXPECT_EQ(root->JSON(), QStringLiteral(R"({"child":[{}]})"));

    // The same bag held twice is no loop; a copy of a holder is no loop either.
    root->SetItem("again", JsonValue(grandchild));
    // A copy of root, taken while grandchild is still empty, goes into grandchild. That is no
    // loop, since the copy holds no link back.
    grandchild->SetCloneItem("copy", JsonValue(root));
    // grandchild is held twice, at child position 1 and under "again", so its "copy" member shows
    // up in both places.
    EXPECT_EQ(root->JSON(),
              QStringLiteral(R"({"child":[{"copy":{"child":[{}],"again":{}}}],"again":{"copy":{"child":[{}],"again":{}}}})"));
}

TEST(JsonBagTest, DeepChainsFailCleanlyInsteadOfOverflowing)
{
    const JsonBagPtr root = JsonBag::Create();
    root->SetIsArray(true);
    JsonBagPtr tip = root;
    // Each AddNewArray appends an empty array to the current tip and returns it, giving a chain
    // 100000 levels below root.
    for (int i = 0; i < 100000; ++i) tip = tip->AddNewArray();
    // Drops the test's handle on the deepest bag, leaving the chain held only through root.
    tip.reset();
    // Writing and cloning refuse the over-deep chain with NestingTooDeep rather than running out
    // of stack.
    EXPECT_TRUE(Raises([&] { root->JSON(); }, N::NestingTooDeep));
    EXPECT_TRUE(Raises([&] { root->Clone(); }, N::NestingTooDeep));
    root->SetWhitespace(true);  // reaches every level without recursion
    // Two levels down shows the whitespace setting arrived.
    EXPECT_TRUE(root->Item(1).Bag()->Item(1).Bag()->Whitespace());
    // Destroying the chain must not recurse either; reaching the end of the test is the check.
}

TEST(JsonBagTest, DepthLimitLetsDeepestParsedBagsWriteAndClone)
{
    // MaxDepth opening brackets then as many closing ones: the deepest text the parser accepts.
    const QString deepest = QString(JsonBag::MaxDepth, u'[') + QString(JsonBag::MaxDepth, u']');
    const JsonBagPtr bag = Parsed(deepest);
    EXPECT_EQ(bag->JSON(), deepest);
    EXPECT_EQ(bag->Clone()->JSON(), deepest);
    // One more level, built by hand, is refused when written.
    JsonBagPtr tip = bag;
    while (tip->Count() > 0) tip = tip->Item(1).Bag();
    // One level beyond MaxDepth, which parsing alone could not produce.
    tip->AddNewArray();
    // Writing checks depth too, so the bag built by hand is refused.
    EXPECT_TRUE(Raises([&] { bag->JSON(); }, N::NestingTooDeep));
}

} // namespace kx::test
