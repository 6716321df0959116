#pragma once
// JsonBag: one JSON object or array, with ordered, case-sensitive members and child bags.
//
// Items are addressed by a JsonKey: a member name, or a 1-based position on arrays and objects
// alike. Every misuse and every parse or write failure throws a JsonError. Child bags are held
// by reference (JsonBagPtr); CloneItem and Clone make deep copies.
#include "update/JsonError.h"
#include "update/JsonValue.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace kx {

class JsonBag {
public:
    // Deepest nesting of bags that is parsed, written or cloned; deeper structures raise
    // JsonErrorNumber::NestingTooDeep instead of exhausting the stack.
    static constexpr int MaxDepth = 512;

    JsonBag();
    ~JsonBag();
    JsonBag(const JsonBag&) = delete;
    JsonBag& operator=(const JsonBag&) = delete;

    static JsonBagPtr Create() { return std::make_shared<JsonBag>(); }

    int Count() const { return int(items_.size()); }

    bool IsArray() const { return isArray_; }
    // Only while the bag is empty.
    void SetIsArray(bool isArray);

    // These four pass down to every child bag held now; new children start with the parent's.
    bool DecimalMode() const { return decimalMode_; }
    void SetDecimalMode(bool on);
    bool Whitespace() const { return whitespace_; }
    void SetWhitespace(bool on);
    int WhitespaceIndent() const { return whitespaceIndent_; }
    void SetWhitespaceIndent(int spaces);  // 1..32
    QString WhitespaceNewLine() const { return whitespaceNewLine_; }
    void SetWhitespaceNewLine(const QString& lineBreak);  // never empty

    // The item; a child bag comes back by reference.
    JsonValue Item(const JsonKey& key) const;
    // Arrays: a Null key or a position past the end appends, a position 1..Count replaces.
    // Objects: a name stores the value last, replacing any member of that name.
    void SetItem(const JsonKey& key, const JsonValue& value);
    void SetItem(const JsonValue& value) { SetItem(JsonKey(), value); }

    // As Item, but a child bag is deep-copied.
    JsonValue CloneItem(const JsonKey& key) const;
    void SetCloneItem(const JsonKey& key, const JsonValue& value);
    void SetCloneItem(const JsonValue& value) { SetCloneItem(JsonKey(), value); }

    bool ItemIsJSON(const JsonKey& key) const;
    // A child bag's JSON text, written with the child's own settings.
    QString ItemJSON(const JsonKey& key) const;
    // Parses the text into a new child with this bag's settings and stores it; nothing is stored
    // when the text does not parse.
    void SetItemJSON(const JsonKey& key, const QString& json);
    void SetItemJSON(const QString& json) { SetItemJSON(JsonKey(), json); }

    // The bag as JSON text, compact or laid out as the Whitespace settings say.
    QString JSON() const;
    // Clears the bag and parses the text into it; a leading byte-order mark is skipped. On an
    // error the items parsed so far stay.
    void SetJSON(const QString& json);
    // The same for UTF-8 bytes (replies, files); malformed sequences read as U+FFFD.
    void SetJSONUtf8(QByteArrayView utf8);

    // The member name at a 1-based position of an object; an array gives the index back.
    JsonKey Name(int index) const;

    // Major and minor version of the class: "2" and "1".
    static QStringList Version();

    // The new child, stored under the key as SetItem stores values.
    JsonBagPtr AddNewArray(const JsonKey& key = JsonKey());
    JsonBagPtr AddNewObject(const JsonKey& key = JsonKey());

    // Drops every item; IsArray becomes false, the settings stay.
    void Clear();
    JsonBagPtr Clone() const;
    // Never throws.
    bool Exists(const JsonKey& key) const;
    // A missing name or a position outside the items does nothing.
    void Remove(const JsonKey& key);

    // The item values in order; child bags by reference.
    std::vector<JsonValue> NewEnum() const;

private:
    friend class JsonParser;
    friend class JsonWriter;

    struct Entry {
        QString name;  // empty in arrays
        JsonValue value;
        qint64 seq = 0; // order of adding; items_ stays sorted by it
        bool dead = false; // removed while bulk storing; dropped when bulk storing ends
    };

    // While the parser fills an object, members replaced by a repeated name are only marked, and
    // dropped in one pass at the end: removing each at once would move every later item, which
    // makes a reply full of repeated names take time growing with the square of its size.
    class BulkStore {
    public:
        explicit BulkStore(JsonBag& bag) : bag_(bag) { bag_.bulk_ = true; }
        ~BulkStore();
        BulkStore(const BulkStore&) = delete;
        BulkStore& operator=(const BulkStore&) = delete;

    private:
        JsonBag& bag_;
    };

    qsizetype FindName(const QString& name) const;
    qsizetype PositionIndex(const JsonKey& key) const;  // 0-based, or throws NoItemAt
    qsizetype LookUp(const JsonKey& key) const;         // for the readers
    void Append(const QString& name, JsonValue value);
    void RemoveAt(qsizetype index);
    void CheckStorable(const JsonValue& value) const;
    void Store(const JsonKey& key, JsonValue value);
    JsonBagPtr NewChild(bool isArray) const;
    JsonBagPtr CloneAt(int depth) const;
    template <class Apply>
    void ForEachBag(Apply apply);

    std::vector<Entry> items_;
    // Objects: name -> the entry's seq. Keyed by seq rather than position so that removing an
    // item (a repeated name in a reply does) rewrites nothing: the position is found by a search.
    QHash<QString, qint64> names_;
    qint64 nextSeq_ = 0;
    bool bulk_ = false;
    qsizetype dead_ = 0;
    bool isArray_ = false;
    bool decimalMode_ = false;
    bool whitespace_ = false;
    int whitespaceIndent_ = 4;
    QString whitespaceNewLine_;
};

} // namespace kx
