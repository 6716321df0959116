/*
 * Holds one JSON object or array as entries in order of adding, each with a rising seq. For
 * objects, names_ maps a name to its seq, and a binary search over items_ finds the position.
 * Reads go through LookUp. Writes go through Store, which SetItem guards with CheckStorable.
 * Removal goes through RemoveAt; while a BulkStore lives, it only marks entries dead, and the
 * BulkStore's destructor drops them in one pass. The layout settings are pushed to every bag below
 * by ForEachBag and copied into new children by NewChild. The destructor and the walks use
 * explicit stacks.
 */
#include "update/JsonBag.h"

#include "update/JsonParser.h"
#include "update/JsonWriter.h"

#include <QStringDecoder>

#include <algorithm>
#include <unordered_set>

namespace kx {

// Whitespace layout breaks lines with CR LF unless SetWhitespaceNewLine says otherwise.
JsonBag::JsonBag() : whitespaceNewLine_(QStringLiteral("\r\n")) {}

JsonBag::~JsonBag()
{
    // Children held only here are emptied in this loop rather than by their own destructors, so
    // that a long chain of nested bags is torn down without deep recursion.
    std::vector<JsonBagPtr> pending;
    auto takeChildren = [&pending](std::vector<Entry>& items) {
        for (Entry& e : items)
            if (JsonBagPtr* child = std::get_if<JsonBagPtr>(&e.value.data_)) pending.push_back(std::move(*child));
        items.clear();
    };
    takeChildren(items_);
    while (!pending.empty()) {
        JsonBagPtr bag = std::move(pending.back());
        pending.pop_back();
        // Only a bag that nothing else holds is emptied here. A bag still shared elsewhere keeps
        // its items, and dropping this reference does not destroy it.
        if (bag.use_count() == 1) takeChildren(bag->items_);
    }
}

// Visits this bag and every bag below it once, without recursion.
template <class Apply>
void JsonBag::ForEachBag(Apply apply)
{
    std::vector<JsonBag*> pending{this};
    // The same child bag can sit under several items or parents, since children are shared; seen
    // visits each one once.
    std::unordered_set<const JsonBag*> seen{this};
    while (!pending.empty()) {
        JsonBag* bag = pending.back();
        pending.pop_back();
        apply(*bag);
        for (Entry& e : bag->items_)
            if (const JsonBagPtr* child = std::get_if<JsonBagPtr>(&e.value.data_))
                if (seen.insert(child->get()).second) pending.push_back(child->get());
    }
}

void JsonBag::SetIsArray(bool isArray)
{
    if (!items_.empty()) throw JsonError::IsArrayLocked();
    isArray_ = isArray;
}

void JsonBag::SetDecimalMode(bool on)
{
    ForEachBag([on](JsonBag& b) { b.decimalMode_ = on; });
}

void JsonBag::SetWhitespace(bool on)
{
    ForEachBag([on](JsonBag& b) { b.whitespace_ = on; });
}

void JsonBag::SetWhitespaceIndent(int spaces)
{
    // For example, 0 or 33 throws, and nothing is changed.
    if (spaces < 1 || spaces > 32) throw JsonError::InvalidPropertyValue();
    ForEachBag([spaces](JsonBag& b) { b.whitespaceIndent_ = spaces; });
}

void JsonBag::SetWhitespaceNewLine(const QString& lineBreak)
{
    if (lineBreak.isEmpty()) throw JsonError::InvalidPropertyValue();
    ForEachBag([&lineBreak](JsonBag& b) { b.whitespaceNewLine_ = lineBreak; });
}

qsizetype JsonBag::FindName(const QString& name) const
{
    const auto it = names_.constFind(name);
    if (it == names_.constEnd()) return -1;
    // items_ stays sorted by seq, even with gaps left by removals. For seqs 0, 2 and 5, a name
    // mapped to seq 5 is found at index 2.
    const auto at = std::lower_bound(items_.begin(), items_.end(), it.value(),
                                     [](const Entry& e, qint64 seq) { return e.seq < seq; });
    return qsizetype(at - items_.begin());
}

qsizetype JsonBag::PositionIndex(const JsonKey& key) const
{
    // Turns a 1-based position into an index. With 3 items, position 3 gives 2, and 0 or 4 throws
    // NoItemAt.
    const int position = key.Position();
    if (position < 1 || position > Count()) throw JsonError::NoItemAt(position);
    return position - 1;
}

qsizetype JsonBag::LookUp(const JsonKey& key) const
{
    // A null key is refused first, and a name on an array is refused before any search.
    if (key.IsNull()) throw JsonError::KeyRequired();
    if (key.IsName()) {
        if (isArray_) throw JsonError::ArrayReadByName();
        const qsizetype index = FindName(key.Name());
        if (index < 0) throw JsonError::NameNotFound();
        return index;
    }
    return PositionIndex(key);
}

JsonValue JsonBag::Item(const JsonKey& key) const { return items_[size_t(LookUp(key))].value; }

JsonValue JsonBag::CloneItem(const JsonKey& key) const
{
    const JsonValue& value = items_[size_t(LookUp(key))].value;
    if (const JsonBagPtr* bag = std::get_if<JsonBagPtr>(&value.data_)) return (*bag)->Clone();
    return value;
}

bool JsonBag::ItemIsJSON(const JsonKey& key) const { return items_[size_t(LookUp(key))].value.IsBag(); }

QString JsonBag::ItemJSON(const JsonKey& key) const
{
    const JsonValue& value = items_[size_t(LookUp(key))].value;
    const JsonBagPtr* bag = std::get_if<JsonBagPtr>(&value.data_);
    if (!bag) throw JsonError::NotJsonItem();
    return (*bag)->JSON();
}

void JsonBag::Append(const QString& name, JsonValue value)
{
    // Arrays keep no names. Store has already removed any member of the same name, so names_ holds
    // one seq per name.
    items_.push_back({isArray_ ? QString() : name, std::move(value), nextSeq_});
    if (!isArray_) names_.insert(name, nextSeq_);
    ++nextSeq_;
}

void JsonBag::RemoveAt(qsizetype index)
{
    // The name goes at once, even in bulk mode, so FindName never reaches a dead entry.
    if (!isArray_) names_.remove(items_[size_t(index)].name);
    if (bulk_) {
        items_[size_t(index)].dead = true;
        ++dead_;
        return;
    }
    // Erasing moves later items down, but their seqs stay in rising order.
    items_.erase(items_.begin() + index);
}

JsonBag::BulkStore::~BulkStore()
{
    bag_.bulk_ = false;
    if (bag_.dead_ == 0) return;
    // One pass that drops all marked entries, rather than one erase per removal.
    std::erase_if(bag_.items_, [](const Entry& e) { return e.dead; });
    bag_.dead_ = 0;
}

// Refuses a bag that holds this one, directly or further down: storing it would make a loop.
void JsonBag::CheckStorable(const JsonValue& value) const
{
    const JsonBagPtr* root = std::get_if<JsonBagPtr>(&value.data_);
    if (!root) return;
    // Walks down from the value's bag. The value itself being this bag also throws.
    std::vector<const JsonBag*> pending{root->get()};
    std::unordered_set<const JsonBag*> seen{root->get()};
    while (!pending.empty()) {
        const JsonBag* bag = pending.back();
        pending.pop_back();
        if (bag == this) throw JsonError::BagInsideItself();
        for (const Entry& e : bag->items_)
            if (const JsonBagPtr* child = std::get_if<JsonBagPtr>(&e.value.data_))
                if (seen.insert(child->get()).second) pending.push_back(child->get());
    }
}

void JsonBag::Store(const JsonKey& key, JsonValue value)
{
    if (isArray_) {
        if (key.IsName()) throw JsonError::ArrayWriteByName();
        // A position past the end appends as the next item: with 2 items, position 5 becomes item
        // 3. Position 0 or below reaches PositionIndex and throws.
        if (key.IsNull() || key.Position() > Count()) {
            Append(QString(), std::move(value));
            return;
        }
        items_[size_t(PositionIndex(key))].value = std::move(value);
        return;
    }
    if (!key.IsName()) throw JsonError::ObjectWriteWithoutName();
    // Replacing removes the old member and appends the new one, so it moves to the end: setting a
    // in {a, b, c} gives b, c, a.
    const qsizetype old = FindName(key.Name());
    if (old >= 0) RemoveAt(old);
    Append(key.Name(), std::move(value));
}

void JsonBag::SetItem(const JsonKey& key, const JsonValue& value)
{
    CheckStorable(value);
    Store(key, value);
}

void JsonBag::SetCloneItem(const JsonKey& key, const JsonValue& value)
{
    if (const JsonBagPtr* bag = std::get_if<JsonBagPtr>(&value.data_)) {
        Store(key, JsonValue((*bag)->Clone()));  // a fresh copy cannot hold this bag
        return;
    }
    SetItem(key, value);
}

JsonBagPtr JsonBag::NewChild(bool isArray) const
{
    JsonBagPtr child = Create();
    child->isArray_ = isArray;
    child->decimalMode_ = decimalMode_;
    child->whitespace_ = whitespace_;
    child->whitespaceIndent_ = whitespaceIndent_;
    child->whitespaceNewLine_ = whitespaceNewLine_;
    return child;
}

void JsonBag::SetItemJSON(const JsonKey& key, const QString& json)
{
    // The child is parsed before Store, so a parse error throws with this bag unchanged. A fresh
    // child cannot hold this bag, so CheckStorable is not needed.
    JsonBagPtr child = NewChild(false);
    child->SetJSON(json);
    Store(key, JsonValue(child));
}

QString JsonBag::JSON() const { return JsonWriter(*this).Write(*this); }

void JsonBag::SetJSON(const QString& json) { JsonParser(json).Parse(*this); }

void JsonBag::SetJSONUtf8(QByteArrayView utf8)
{
    // The mark is decoded rather than dropped here, so that the parser's one rule for a leading
    // mark applies and positions count the same for bytes and for text.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // A new decoder for each call, so no state carries over from earlier bytes.
    SetJSON(decode(utf8));
}

JsonKey JsonBag::Name(int index) const
{
    // For arrays, the index comes back unchecked: Name(7) on 3 items gives key 7.
    if (isArray_) return JsonKey(index);
    return JsonKey(items_[size_t(PositionIndex(JsonKey(index)))].name);
}

QStringList JsonBag::Version() { return {QStringLiteral("2"), QStringLiteral("1")}; }

JsonBagPtr JsonBag::AddNewArray(const JsonKey& key)
{
    JsonBagPtr child = NewChild(true);
    Store(key, JsonValue(child));
    return child;
}

JsonBagPtr JsonBag::AddNewObject(const JsonKey& key)
{
    JsonBagPtr child = NewChild(false);
    Store(key, JsonValue(child));
    return child;
}

void JsonBag::Clear()
{
    std::vector<Entry> old;
    // items_ is already empty when the old entries are destroyed at the end of the function.
    // nextSeq_ keeps counting up.
    old.swap(items_);
    names_.clear();
    isArray_ = false;
}

JsonBagPtr JsonBag::Clone() const { return CloneAt(1); }

JsonBagPtr JsonBag::CloneAt(int depth) const
{
    // Clone starts at depth 1, and each level down adds 1, so a chain of more than MaxDepth bags
    // throws. Position 0 keeps the character out of the message.
    if (depth > MaxDepth) throw JsonError::NestingTooDeep(0);
    JsonBagPtr copy = NewChild(isArray_);
    copy->items_.reserve(items_.size());
    for (const Entry& e : items_) {
        if (const JsonBagPtr* child = std::get_if<JsonBagPtr>(&e.value.data_))
            copy->Append(e.name, JsonValue((*child)->CloneAt(depth + 1)));
        else
            copy->Append(e.name, e.value);
    }
    return copy;
}

bool JsonBag::Exists(const JsonKey& key) const
{
    // A null key is neither name nor position, so it gives false.
    if (key.IsName()) return !isArray_ && FindName(key.Name()) >= 0;
    return key.IsPosition() && key.Position() >= 1 && key.Position() <= Count();
}

void JsonBag::Remove(const JsonKey& key)
{
    if (key.IsName()) {
        if (isArray_) throw JsonError::ArrayRemoveByName();
        const qsizetype index = FindName(key.Name());
        if (index >= 0) RemoveAt(index);
        return;
    }
    // A position outside 1..Count is ignored.
    if (key.IsPosition() && key.Position() >= 1 && key.Position() <= Count()) RemoveAt(key.Position() - 1);
}

std::vector<JsonValue> JsonBag::NewEnum() const
{
    std::vector<JsonValue> values;
    values.reserve(items_.size());
    for (const Entry& e : items_) values.push_back(e.value);
    return values;
}

} // namespace kx
