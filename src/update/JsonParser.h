#pragma once
// Reads JSON text into a JsonBag. Lenient where the bag has always been: no comma is needed
// between values or members, the literals and escape letters count in any case, numbers may have
// leading zeros, and text after the closing bracket of the top-level value is not looked at.
// Positions in errors are 1-based UTF-16 code unit indexes into the whole text.
#include "update/JsonValue.h"

#include <QString>
#include <QStringView>

namespace kx {

class JsonBag;

class JsonParser {
public:
    explicit JsonParser(QStringView text) : text_(text) {}

    // Clears the bag and fills it from the text; throws JsonError. Items stored before an error stay.
    void Parse(JsonBag& bag);

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    qsizetype Position() const { return pos_ + 1; }
    char16_t Current() const;  // the character at the position; throws at the end of the text
    void SkipWhitespace();
    void ParseArrayBody(JsonBag& bag, int depth);
    void ParseObjectBody(JsonBag& bag, int depth);
    JsonValue ParseValue(const JsonBag& parent, int depth);
    JsonValue ParseChild(const JsonBag& parent, bool isArray, int depth);
    JsonValue ParseLiteral();
    QString ParseString();
    JsonValue ParseNumber(bool decimalMode);

    QStringView text_;
    qsizetype pos_ = 0;  // 0-based
};

} // namespace kx
