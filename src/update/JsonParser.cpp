/*
 * Reads JSON text into a bag by recursive descent. Parse resets the bag, requires a top-level { or
 * [ and hands off to ParseArrayBody or ParseObjectBody. Those loop over values through ParseValue,
 * which dispatches on the first character to numbers, strings, child bags or literals. pos_ is the
 * one cursor shared by every method, and each method leaves it just past what it consumed. Child
 * bags come from the parent's NewChild, and numbers follow the parent's DecimalMode.
 */
#include "update/JsonParser.h"

#include "update/JsonBag.h"
#include "update/JsonError.h"
#include "update/JsonNumber.h"

#include <string>

namespace kx {

namespace {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c)
{
    if (IsDigit(c)) return c - u'0';
    c = AsciiLower(c);
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

} // namespace

char16_t JsonParser::Current() const
{
    // Throwing here means a body with no closing bracket ends in TextEnded.
    if (AtEnd()) throw JsonError::TextEnded(Position());
    return text_[pos_].unicode();
}

void JsonParser::SkipWhitespace()
{
    while (!AtEnd()) {
        const char16_t c = text_[pos_].unicode();
        if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ') return;
        ++pos_;
    }
}

void JsonParser::Parse(JsonBag& bag)
{
    bag.Clear();
    pos_ = 0;
    // A byte-order mark that survived decoding is not part of the JSON text.
    if (!AtEnd() && text_[0] == QChar(0xFEFF)) pos_ = 1;
    SkipWhitespace();
    // End of text maps to 0, so empty or all-whitespace text gets the "either { or [" error.
    const char16_t c = AtEnd() ? 0 : text_[pos_].unicode();
    if (c != u'{' && c != u'[') throw JsonError::Expected(QStringLiteral("either { or ["), Position());
    bag.isArray_ = c == u'[';
    ++pos_;
    if (bag.isArray_)
        ParseArrayBody(bag, 1);
    else
        ParseObjectBody(bag, 1);
}

void JsonParser::ParseArrayBody(JsonBag& bag, int depth)
{
    // Commas between values are optional, so "[1 2]" holds two items. A comma must follow a value,
    // though, so "[,1]" and "[1,]" fail with EmptyValue.
    bool valueSeen = false;
    bool commaRead = false;
    for (;;) {
        SkipWhitespace();
        const char16_t c = Current();
        if (c == u',') {
            // The position reported is one before the comma's own 1-based position.
            if (!valueSeen) throw JsonError::EmptyValue(Position() - 1);
            ++pos_;
            valueSeen = false;
            commaRead = true;
        } else if (c == u']') {
            if (commaRead && !valueSeen) throw JsonError::EmptyValue(Position() - 1);
            ++pos_;
            return;
        } else {
            // Array items are stored under an empty name.
            bag.Append(QString(), ParseValue(bag, depth));
            valueSeen = true;
        }
    }
}

void JsonParser::ParseObjectBody(JsonBag& bag, int depth)
{
    // The guard lives for the whole body, so it is released on return and when an error unwinds.
    const JsonBag::BulkStore bulk(bag);
    bool valueSeen = false;
    bool commaRead = false;
    for (;;) {
        SkipWhitespace();
        const char16_t c = Current();
        if (c == u'"') {
            ++pos_;
            const QString name = ParseString();
            SkipWhitespace();
            if (Current() != u':') throw JsonError::Expected(QStringLiteral(":"), Position());
            ++pos_;
            JsonValue value = ParseValue(bag, depth);
            bag.Store(JsonKey(name), std::move(value));  // a repeated name keeps the later value, placed last
            valueSeen = true;
        } else if (c == u',') {
            if (!valueSeen) throw JsonError::EmptyValue(Position() - 1);
            ++pos_;
            valueSeen = false;
            commaRead = true;
        } else if (c == u'}') {
            if (commaRead && !valueSeen) throw JsonError::EmptyValue(Position() - 1);
            ++pos_;
            return;
        } else {
            // Any other character, such as an unquoted name, fails here.
            throw JsonError::Expected(QStringLiteral(", or }"), Position() - 1);
        }
    }
}

JsonValue JsonParser::ParseValue(const JsonBag& parent, int depth)
{
    SkipWhitespace();
    const char16_t c = Current();
    // A leading '+' or '.' is not a number start. It falls through to ParseLiteral and fails as
    // BadValue.
    if (c == u'-' || IsDigit(c)) return ParseNumber(parent.DecimalMode());
    if (c == u'"') {
        ++pos_;
        return ParseString();
    }
    // Top-level bodies run at depth 1, so a child directly under them is at depth 2.
    if (c == u'{' || c == u'[') return ParseChild(parent, c == u'[', depth + 1);
    if (c == u':') throw JsonError::UnexpectedColon(Position());
    return ParseLiteral();
}

JsonValue JsonParser::ParseChild(const JsonBag& parent, bool isArray, int depth)
{
    // Checks before consuming the bracket, so the error points at the bracket itself.
    if (depth > JsonBag::MaxDepth) throw JsonError::NestingTooDeep(Position());
    ++pos_;
    JsonBagPtr child = parent.NewChild(isArray);
    if (isArray)
        ParseArrayBody(*child, depth);
    else
        ParseObjectBody(*child, depth);
    return JsonValue(child);
}

JsonValue JsonParser::ParseLiteral()
{
    // Recognised by their letters alone, in any case; what follows is the enclosing body's business.
    auto matches = [this](QStringView word) {
        // Checks the remaining length first, so a short tail like "nu" fails as BadValue instead
        // of reading past the end.
        if (text_.size() - pos_ < word.size()) return false;
        for (qsizetype i = 0; i < word.size(); ++i)
            if (AsciiLower(text_[pos_ + i].unicode()) != word[i].unicode()) return false;
        return true;
    };
    // "NULL" and "True" match too. In "nullx", null is taken and the x is left to the enclosing
    // body, which then fails on it.
    if (matches(u"null")) {
        pos_ += 4;
        return JsonValue(nullptr);
    }
    if (matches(u"true")) {
        pos_ += 4;
        return JsonValue(true);
    }
    if (matches(u"false")) {
        pos_ += 5;
        return JsonValue(false);
    }
    throw JsonError::BadValue(Position());
}

QString JsonParser::ParseString()
{
    QString result;
    for (;;) {
        // The position reported is one past the end of the text.
        if (AtEnd()) throw JsonError::Expected(QStringLiteral("\""), text_.size() + 1);
        char16_t c = text_[pos_].unicode();
        if (c == u'"') {
            ++pos_;
            return result;
        }
        if (c == u'\\') {
            ++pos_;
            if (AtEnd()) throw JsonError::BadEscape(Position());
            // Escape letters are lowercased, so \N is a newline and \U starts a code escape.
            switch (AsciiLower(text_[pos_].unicode())) {
            case u'"': c = u'"'; break;
            case u'\\': c = u'\\'; break;
            case u'/': c = u'/'; break;
            case u'b': c = 0x08; break;
            case u'f': c = 0x0C; break;
            case u'n': c = 0x0A; break;
            case u'r': c = 0x0D; break;
            case u't': c = 0x09; break;
            case u'u': {
                ++pos_;
                if (text_.size() - pos_ < 4) throw JsonError::BadEscape(Position());
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = HexValue(text_[pos_ + i].unicode());
                    // The position reported is the first hex digit, not the bad one.
                    if (digit < 0) throw JsonError::BadEscape(Position());
                    code = code * 16 + digit;
                }
                c = char16_t(code);  // one code unit; a surrogate pair arrives as two escapes
                // Three, not four: the shared ++pos_ at the end of the loop steps past the fourth
                // digit.
                pos_ += 3;
                break;
            }
            default:
                throw JsonError::BadEscape(Position());
            }
        } else if (c < 0x20) {
            throw JsonError::InvalidStringCharacter(Position());
        }
        result.append(QChar(c));
        ++pos_;
    }
}

JsonValue JsonParser::ParseNumber(bool decimalMode)
{
    const qsizetype start = Position();
    std::string text(1, char(text_[pos_].unicode()));
    ++pos_;
    bool point = false;
    bool exponent = false;
    while (!AtEnd()) {
        // Lowercased so that 'E' also starts an exponent.
        const char16_t c = AsciiLower(text_[pos_].unicode());
        if (IsDigit(c)) {
            text += char(c);
        } else if (c == u'.') {
            if (point) throw JsonError::SecondDecimalPoint(Position());
            // "-.5" fails here. Other bad shapes such as "1." or "1e" are still collected, then
            // fail conversion and are reported as NumberOverflow at the number's start.
            if (text.back() == '-') throw JsonError::DigitExpected(Position());
            point = true;
            text += '.';
        } else if (c == u'e') {
            ++pos_;
            exponent = true;
            break;
        } else {
            break;
        }
        ++pos_;
    }
    if (exponent) {
        text += 'e';
        bool sign = false;
        while (!AtEnd()) {
            const char16_t c = text_[pos_].unicode();
            if (IsDigit(c)) {
                text += char(c);
            } else if (c == u'+' || c == u'-') {
                // Signs pass anywhere in the exponent; a misplaced one fails the conversion below.
                if (sign) throw JsonError::SecondExponentSign(Position());
                sign = true;
                text += char(c);
            } else {
                break;
            }
            ++pos_;
        }
    }
    // A number running to the end of the text is an error even if complete, because a closing
    // bracket must still follow.
    if (AtEnd()) throw JsonError::NumberRanOffEnd();

    // Every conversion failure, bad form or out of range, is reported as NumberOverflow at the
    // start position.
    if (decimalMode) {
        if (const std::optional<JsonDecimal> d = JsonDecimal::FromText(text)) return JsonValue(*d);
    } else if (const std::optional<double> v = JsonNumberToDouble(text)) {
        return JsonValue(*v);
    }
    throw JsonError::NumberOverflow(start);
}

} // namespace kx
