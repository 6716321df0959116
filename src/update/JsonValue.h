#pragma once
// The item values a JsonBag holds, and the keys that address its items.
#include "update/JsonNumber.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace kx {

class JsonBag;
using JsonBagPtr = std::shared_ptr<JsonBag>;

// One item value. Null, Boolean, 64-bit float, decimal, text and child bags are what JSON
// carries; the other plain numbers are written as JSON numbers and Empty as null. A date can be
// stored but cannot be written as JSON. A child bag is held by reference.
class JsonValue {
public:
    // Byte: 8-bit unsigned; Integer, Long: 16- and 32-bit integers; Single, Double: 32- and 64-bit
    // floats; Currency and Decimal: exact (JsonNumber.h).
    enum class Kind { Empty, Null, Boolean, Byte, Integer, Long, Single, Double, Currency, Decimal, Text, Date, Bag };

    JsonValue() = default;
    JsonValue(std::nullptr_t) : data_(NullTag{}) {}
    JsonValue(bool v) : data_(v) {}
    JsonValue(quint8 v) : data_(v) {}
    JsonValue(qint16 v) : data_(v) {}
    JsonValue(qint32 v) : data_(v) {}
    JsonValue(float v) : data_(v) {}
    JsonValue(double v) : data_(v) {}
    JsonValue(JsonCurrency v) : data_(v) {}
    JsonValue(JsonDecimal v) : data_(v) {}
    JsonValue(const QString& v) : data_(v) {}
    JsonValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    JsonValue(const QDateTime& v) : data_(v) {}
    JsonValue(JsonBagPtr bag);  // a null pointer stores Null
    // Any other pointer would silently turn into the Boolean true: refuse it at compile time.
    template <class T>
    JsonValue(T*) = delete;

    Kind GetKind() const { return Kind(data_.index()); }
    // The platform's variant type code of the kind (Empty 0, Null 1, ... Date 7, Text 8, Bag 9).
    int VarType() const;

    bool IsEmpty() const { return GetKind() == Kind::Empty; }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsBag() const { return GetKind() == Kind::Bag; }

    // Typed access: a copy of the value, or nullopt when it is of another kind.
    template <class T>
    std::optional<T> Get() const
    {
        const T* v = std::get_if<T>(&data_);
        return v ? std::optional<T>(*v) : std::nullopt;
    }

    // The child bag (by reference), or nullptr for a plain value.
    JsonBagPtr Bag() const;
    // The text of a text value, else an empty text.
    QString Text() const;

private:
    friend class JsonBag;
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    using Data = std::variant<std::monostate, NullTag, bool, quint8, qint16, qint32, float, double, JsonCurrency,
                              JsonDecimal, QString, QDateTime, JsonBagPtr>;
    // Kind is the index of the alternative.
    static_assert(std::is_same_v<std::variant_alternative_t<int(Kind::Boolean), Data>, bool>);
    static_assert(std::is_same_v<std::variant_alternative_t<int(Kind::Double), Data>, double>);
    static_assert(std::is_same_v<std::variant_alternative_t<int(Kind::Bag), Data>, JsonBagPtr>);
    Data data_;
};

// An item address: Null (no key), a member name (text) or a 1-based position.
class JsonKey {
public:
    JsonKey() = default;
    JsonKey(std::nullptr_t) {}
    JsonKey(int position) : data_(position) {}
    JsonKey(const QString& name) : data_(name) {}
    JsonKey(const char* utf8Name) : data_(QString::fromUtf8(utf8Name)) {}

    bool IsNull() const { return data_.index() == 0; }
    bool IsName() const { return data_.index() == 2; }
    bool IsPosition() const { return data_.index() == 1; }
    QString Name() const { return IsName() ? std::get<2>(data_) : QString(); }
    int Position() const { return IsPosition() ? std::get<1>(data_) : 0; }

    bool operator==(const JsonKey&) const = default;

private:
    std::variant<std::monostate, int, QString> data_;
};

} // namespace kx
