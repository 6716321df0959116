/*
 * Out-of-line members of JsonValue: the bag constructor, the mapping from Kind to the platform's
 * variant type codes, and two accessors that return a default instead of failing.
 */
#include "update/JsonValue.h"

namespace kx {

JsonValue::JsonValue(JsonBagPtr bag)
{
    // An empty pointer is stored as Null, so a Bag kind always holds a real child.
    if (bag)
        data_ = std::move(bag);
    else
        data_ = NullTag{};
}

int JsonValue::VarType() const
{
    switch (GetKind()) {
    case Kind::Empty: return 0;
    case Kind::Null: return 1;
    case Kind::Integer: return 2;
    case Kind::Long: return 3;
    case Kind::Single: return 4;
    case Kind::Double: return 5;
    case Kind::Currency: return 6;
    case Kind::Date: return 7;
    case Kind::Text: return 8;
    case Kind::Bag: return 9;
    // The codes skip 10, so Boolean is 11.
    case Kind::Boolean: return 11;
    case Kind::Decimal: return 14;
    case Kind::Byte: return 17;
    }
    return 0;
}

JsonBagPtr JsonValue::Bag() const
{
    const JsonBagPtr* bag = std::get_if<JsonBagPtr>(&data_);
    return bag ? *bag : nullptr;
}

QString JsonValue::Text() const
{
    const QString* text = std::get_if<QString>(&data_);
    return text ? *text : QString();
}

} // namespace kx
