#pragma once
// Helpers shared by the JSON bag tests: deep comparison and error expectations.
#include "update/JsonBag.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kx::test {

bool SameBag(const JsonBag& a, const JsonBag& b);

// Same kind and same value; child bags compared deeply.
inline bool SameValue(const JsonValue& a, const JsonValue& b)
{
    if (a.GetKind() != b.GetKind()) return false;
    switch (a.GetKind()) {
    case JsonValue::Kind::Empty:
    case JsonValue::Kind::Null: return true;
    case JsonValue::Kind::Boolean: return *a.Get<bool>() == *b.Get<bool>();
    case JsonValue::Kind::Byte: return *a.Get<quint8>() == *b.Get<quint8>();
    case JsonValue::Kind::Integer: return *a.Get<qint16>() == *b.Get<qint16>();
    case JsonValue::Kind::Long: return *a.Get<qint32>() == *b.Get<qint32>();
    case JsonValue::Kind::Single: return *a.Get<float>() == *b.Get<float>();
    case JsonValue::Kind::Double: return *a.Get<double>() == *b.Get<double>();
    case JsonValue::Kind::Currency: return *a.Get<JsonCurrency>() == *b.Get<JsonCurrency>();
    case JsonValue::Kind::Decimal: return *a.Get<JsonDecimal>() == *b.Get<JsonDecimal>();
    case JsonValue::Kind::Text: return *a.Get<QString>() == *b.Get<QString>();
    case JsonValue::Kind::Date: return *a.Get<QDateTime>() == *b.Get<QDateTime>();
    case JsonValue::Kind::Bag: return SameBag(*a.Bag(), *b.Bag());
    }
    return false;
}

inline bool SameBag(const JsonBag& a, const JsonBag& b)
{
    if (a.IsArray() != b.IsArray() || a.Count() != b.Count()) return false;
    for (int i = 1; i <= a.Count(); ++i) {
        if (!a.IsArray() && a.Name(i).Name() != b.Name(i).Name()) return false;
        if (!SameValue(a.Item(i), b.Item(i))) return false;
    }
    return true;
}

// Runs the action and checks that it raises a JsonError with the number, the source "JsonBag"
// and, when given, exactly the message.
template <class Action>
::testing::AssertionResult Raises(Action action, qint32 number, const QString& message = {})
{
    try {
        action();
    } catch (const JsonError& e) {
        if (e.Number() != number)
            return ::testing::AssertionFailure() << "number " << e.Number() << " instead of " << number << " ("
                                                 << e.Message().toStdString() << ")";
        if (e.Source() != QLatin1String("JsonBag"))
            return ::testing::AssertionFailure() << "source " << e.Source().toStdString();
        if (!message.isNull() && e.Message() != message)
            return ::testing::AssertionFailure() << "message \"" << e.Message().toStdString() << "\" instead of \""
                                                 << message.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no error raised";
}

inline JsonBagPtr Parsed(const QString& json)
{
    JsonBagPtr bag = JsonBag::Create();
    bag->SetJSON(json);
    return bag;
}

} // namespace kx::test
