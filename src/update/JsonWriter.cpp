/*
 * Writes a JsonBag as JSON text. The constructor copies the bag's whitespace settings. Write
 * clears out_ and walks the tree through WriteBag and WriteValue, which append to out_ and recurse
 * into child bags one indent level deeper. Names and texts go through EscapeString, and numbers
 * use the locale-free texts from JsonNumber. Non-finite floats and dates throw JsonError, naming
 * the item that failed.
 */
#include "update/JsonWriter.h"

#include "update/JsonBag.h"
#include "update/JsonError.h"
#include "update/JsonNumber.h"

#include <cmath>

namespace kx {

namespace {

// Code units written as \u escapes besides the control characters: invisible, joining and
// line-breaking characters, the byte-order mark, the replacement character and every surrogate.
bool NeedsUnicodeEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x034F || (c >= 0x200B && c <= 0x200F)
        || (c >= 0x2028 && c <= 0x202E) || c == 0x2060 || (c >= 0xFE01 && c <= 0xFE0F) || c == 0xFEFF
        || c == 0xFFFD || (c >= 0xD800 && c <= 0xDFFF);
}

QString NonFiniteText(double v)
{
    if (std::isnan(v)) return QStringLiteral("nan");
    return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

} // namespace

JsonWriter::JsonWriter(const JsonBag& settings)
    : whitespace_(settings.Whitespace()),
      indent_(settings.WhitespaceIndent()),
      newLine_(settings.WhitespaceNewLine())
{
}

QString JsonWriter::Write(const JsonBag& bag)
{
    out_.clear();
    WriteBag(bag, 0);
    // Write clears out_ at its start, so the moved-from buffer is never read.
    return std::move(out_);
}

QString JsonWriter::EscapeString(QStringView text)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + text.size() / 2 + 2);
    out += u'"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += QStringLiteral("\\\""); continue;
        case u'\\': out += QStringLiteral("\\\\"); continue;
        case 0x08: out += QStringLiteral("\\b"); continue;
        case 0x0C: out += QStringLiteral("\\f"); continue;
        case 0x0A: out += QStringLiteral("\\n"); continue;
        case 0x0D: out += QStringLiteral("\\r"); continue;
        case 0x09: out += QStringLiteral("\\t"); continue;
        default: break;
        }
        if (NeedsUnicodeEscape(c)) {
            const char16_t escape[] = {u'\\', u'u', hex[(c >> 12) & 0xF], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF], hex[c & 0xF]};
            out.append(reinterpret_cast<const QChar*>(escape), 6);
        } else {
            out += ch;
        }
    }
    out += u'"';
    return out;
}

void JsonWriter::Indent(int level)
{
    // indent_ spaces per level, written only when whitespace is on.
    if (whitespace_) out_.append(QString(qsizetype(level) * indent_, u' '));
}

void JsonWriter::WriteValue(const QString* name, const JsonValue& value, int level)
{
    Indent(level);
    if (name) {
        out_ += EscapeString(*name);
        out_ += u':';
    }
    // Copied for error messages. Array items report an empty name.
    const QString itemName = name ? *name : QString();
    switch (value.GetKind()) {
    case JsonValue::Kind::Empty:
    // Empty is written as null.
    case JsonValue::Kind::Null: out_ += QStringLiteral("null"); return;
    case JsonValue::Kind::Boolean: out_ += *value.Get<bool>() ? QStringLiteral("true") : QStringLiteral("false"); return;
    case JsonValue::Kind::Byte: out_ += QString::number(*value.Get<quint8>()); return;
    case JsonValue::Kind::Integer: out_ += QString::number(*value.Get<qint16>()); return;
    case JsonValue::Kind::Long: out_ += QString::number(*value.Get<qint32>()); return;
    case JsonValue::Kind::Single: {
        const float v = *value.Get<float>();
        const std::optional<QString> text = JsonSingleText(v);
        if (!text) throw JsonError::SerializeFailed(itemName, NonFiniteText(v));
        out_ += *text;
        return;
    }
    case JsonValue::Kind::Double: {
        const double v = *value.Get<double>();
        const std::optional<QString> text = JsonDoubleText(v);
        if (!text) throw JsonError::SerializeFailed(itemName, NonFiniteText(v));
        out_ += *text;
        return;
    }
    case JsonValue::Kind::Currency: out_ += value.Get<JsonCurrency>()->ToText(); return;
    case JsonValue::Kind::Decimal: out_ += value.Get<JsonDecimal>()->ToText(); return;
    case JsonValue::Kind::Text: out_ += EscapeString(*value.Get<QString>()); return;
    // Passes the same level: the child's bracket follows the name on the same line, and its items
    // go one level deeper.
    case JsonValue::Kind::Bag: WriteBag(**value.Get<JsonBagPtr>(), level); return;
    case JsonValue::Kind::Date: break;
    }
    throw JsonError::UnsupportedType(itemName, value.VarType());
}

void JsonWriter::WriteBag(const JsonBag& bag, int level)
{
    // Levels count from 0 at the top. Position 0 marks the error as not coming from the parser.
    if (level >= JsonBag::MaxDepth) throw JsonError::NestingTooDeep(0);
    const QChar open = bag.IsArray() ? u'[' : u'{';
    const QChar close = bag.IsArray() ? u']' : u'}';
    out_ += open;
    if (bag.items_.empty()) {
        out_ += close;
        return;
    }
    if (whitespace_) out_ += newLine_;
    for (const JsonBag::Entry& e : bag.items_) {
        WriteValue(bag.IsArray() ? nullptr : &e.name, e.value, level + 1);
        // Every item gets a comma, and the last one is removed below, so no first-item test is
        // needed.
        out_ += u',';
        if (whitespace_) out_ += newLine_;
    }
    if (whitespace_) {
        // Removes the last comma and newline, then closes on its own line. "{\n  \"a\":1,\n"
        // becomes "{\n  \"a\":1\n}".
        out_.chop(1 + newLine_.size());
        out_ += newLine_;
        Indent(level);
        out_ += close;
    } else {
        // Without whitespace, the trailing comma is overwritten: "[1,2," becomes "[1,2]".
        out_[out_.size() - 1] = close;
    }
}

} // namespace kx
