/*
 * Builds JsonBag's exceptions: each factory pairs a JsonErrorNumber with an English message, and
 * the constructor joins them into what_. Parse errors end their message with the character
 * position, through At. NoItemAt and TextEnded share InvalidArgument, so only their messages tell
 * them apart. NestingTooDeep names the depth limit and adds a position only when one is given.
 */
#include "update/JsonError.h"

#include "update/JsonBag.h"

namespace kx {

namespace {
// At("Bad value at character ", 12) gives "Bad value at character 12".
QString At(const char* text, qsizetype position) { return QString::fromLatin1(text) + QString::number(position); }
} // namespace

JsonError::JsonError(qint32 number, QString message)
    : number_(number), message_(std::move(message))
{
    // Built once at construction as UTF-8. For example, InvalidPropertyValue gives "JsonBag error
    // " + number + ": Invalid property value".
    what_ = (Source() + QStringLiteral(" error ") + QString::number(number_) + QStringLiteral(": ") + message_).toUtf8();
}

QString JsonError::Source() const { return QStringLiteral("JsonBag"); }

JsonError JsonError::IsArrayLocked()
{
    return {JsonErrorNumber::IsArrayLocked, QStringLiteral("Cannot change IsArray setting after items have been added")};
}

JsonError JsonError::KeyRequired()
{
    return {JsonErrorNumber::KeyRequired, QStringLiteral("Key must be provided, a String or an index")};
}

JsonError JsonError::ArrayReadByName()
{
    return {JsonErrorNumber::ArrayReadByName, QStringLiteral("Array values can only be acessed by index")};
}

JsonError JsonError::NotJsonItem()
{
    return {JsonErrorNumber::NotJsonItem, QStringLiteral("Simple Item cannot be retrieved as JSON text")};
}

JsonError JsonError::NameNotFound()
{
    return {JsonErrorNumber::NameNotFound, QStringLiteral("Requested Item by key doesn't exist (case mismatch?)")};
}

JsonError JsonError::ForeignObject()
{
    return {JsonErrorNumber::ForeignObject, QStringLiteral("JsonBag does not support other objects")};
}

JsonError JsonError::ArrayWriteByName()
{
    return {JsonErrorNumber::ArrayWriteByName, QStringLiteral("Array values can only be changed by index or added via Null")};
}

JsonError JsonError::ObjectWriteWithoutName()
{
    return {JsonErrorNumber::ObjectWriteWithoutName,
            QStringLiteral("Object values can only be changed or added by key not by index")};
}

JsonError JsonError::ArrayRemoveByName()
{
    return {JsonErrorNumber::ArrayRemoveByName, QStringLiteral("Must remove by index for arrays")};
}

JsonError JsonError::EmptyValue(qsizetype position)
{
    return {JsonErrorNumber::EmptyValue, At("Empty value at character ", position)};
}

JsonError JsonError::SecondDecimalPoint(qsizetype position)
{
    return {JsonErrorNumber::SecondDecimalPoint, At("Second decimal point at character ", position)};
}

JsonError JsonError::DigitExpected(qsizetype position)
{
    return {JsonErrorNumber::DigitExpected, At("Digit expected at character ", position)};
}

JsonError JsonError::SecondExponentSign(qsizetype position)
{
    return {JsonErrorNumber::SecondExponentSign, At("Second exponent sign at character ", position)};
}

JsonError JsonError::NumberRanOffEnd()
{
    return {JsonErrorNumber::NumberRanOffEnd, QStringLiteral("Ran off end of JSON text while parsing a number")};
}

JsonError JsonError::NumberOverflow(qsizetype position)
{
    return {JsonErrorNumber::NumberOverflow, At("Number overflow or parse error at character ", position)};
}

JsonError JsonError::InvalidStringCharacter(qsizetype position)
{
    return {JsonErrorNumber::InvalidStringCharacter, At("Invalid string character at ", position)};
}

JsonError JsonError::BadValue(qsizetype position)
{
    return {JsonErrorNumber::BadValue, At("Bad value at character ", position)};
}

JsonError JsonError::SerializeFailed(const QString& name, const QString& value)
{
    // The name and value are put in as given, with no escaping.
    return {JsonErrorNumber::SerializeFailed,
            QStringLiteral("Item \"") + name + QStringLiteral("\" value ") + value + QStringLiteral(" failed to serialize")};
}

JsonError JsonError::UnsupportedType(const QString& name, int variantType)
{
    return {JsonErrorNumber::UnsupportedType, QStringLiteral("\"Item ") + name
                + QStringLiteral("\" unknown/unsupported type = ") + QString::number(variantType)};
}

JsonError JsonError::Expected(const QString& what, qsizetype position)
{
    return {JsonErrorNumber::Expected,
            QStringLiteral("Expected ") + what + QStringLiteral(" at character ") + QString::number(position)};
}

JsonError JsonError::BadEscape(qsizetype position)
{
    return {JsonErrorNumber::BadEscape, At("Bad string character escape at character ", position)};
}

JsonError JsonError::UnexpectedColon(qsizetype position)
{
    return {JsonErrorNumber::UnexpectedColon, At("Unexpected \":\" at character ", position)};
}

JsonError JsonError::NestingTooDeep(qsizetype position)
{
    // Reads JsonBag::MaxDepth, so the message follows the limit: "Nesting deeper than 512 levels".
    QString text = QStringLiteral("Nesting deeper than %1 levels").arg(JsonBag::MaxDepth);
    // CloneAt passes 0, so a clone that is too deep has no position in its message. The parser's
    // positions add " at character N".
    if (position > 0) text += QStringLiteral(" at character ") + QString::number(position);
    return {JsonErrorNumber::NestingTooDeep, text};
}

JsonError JsonError::BagInsideItself()
{
    return {JsonErrorNumber::BagInsideItself, QStringLiteral("A bag cannot be stored inside itself")};
}

JsonError JsonError::NoItemAt(qsizetype position)
{
    // Shares InvalidArgument with TextEnded, so callers that tell these two apart need the
    // message.
    return {JsonErrorNumber::InvalidArgument, At("Invalid procedure call or argument: no item at position ", position)};
}

JsonError JsonError::TextEnded(qsizetype position)
{
    return {JsonErrorNumber::InvalidArgument,
            At("Invalid procedure call or argument: JSON text ended at character ", position)};
}

JsonError JsonError::InvalidPropertyValue()
{
    // Thrown by SetWhitespaceIndent outside 1..32 and by SetWhitespaceNewLine given empty text.
    return {JsonErrorNumber::InvalidPropertyValue, QStringLiteral("Invalid property value")};
}

} // namespace kx
