#pragma once
// The numbered errors that JsonBag raises: a number, the source "JsonBag" and a message.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <exception>

namespace kx {

// Error numbers. Most are 0x80049900 plus a code (the application range of the platform's error
// numbers); they are kept as the signed 32-bit values that callers compare against.
namespace JsonErrorNumber {
constexpr qint32 Make(quint32 hex) { return static_cast<qint32>(hex); }

constexpr qint32 IsArrayLocked = Make(0x80049900u);
constexpr qint32 KeyRequired = Make(0x80049904u);
constexpr qint32 ArrayReadByName = Make(0x80049908u);
constexpr qint32 NotJsonItem = Make(0x8004990Au);
constexpr qint32 NameNotFound = Make(0x8004990Cu);
constexpr qint32 ForeignObject = Make(0x8004990Du);  // an object other than a bag; JsonValue cannot hold one
constexpr qint32 ArrayWriteByName = Make(0x8004990Eu);
constexpr qint32 ObjectWriteWithoutName = Make(0x80049910u);
constexpr qint32 ArrayRemoveByName = Make(0x8004991Cu);
constexpr qint32 EmptyValue = Make(0x80049920u);
constexpr qint32 SecondDecimalPoint = Make(0x80049924u);
constexpr qint32 DigitExpected = Make(0x80049928u);
constexpr qint32 SecondExponentSign = Make(0x8004992Cu);
constexpr qint32 NumberRanOffEnd = Make(0x80049930u);
constexpr qint32 NumberOverflow = Make(0x80049934u);
constexpr qint32 InvalidStringCharacter = Make(0x80049938u);
constexpr qint32 BadValue = Make(0x8004993Cu);
constexpr qint32 SerializeFailed = Make(0x80049940u);
constexpr qint32 UnsupportedType = Make(0x80049944u);
// Guards of our own: nesting beyond JsonBag::MaxDepth, and a bag that would end up inside itself.
constexpr qint32 NestingTooDeep = Make(0x80049948u);
constexpr qint32 BagInsideItself = Make(0x8004994Cu);
constexpr qint32 Expected = Make(0x800499A0u);
constexpr qint32 BadEscape = Make(0x800499B0u);
constexpr qint32 UnexpectedColon = Make(0x800499C0u);
// Standard errors: invalid procedure call or argument (a position outside the items, a text that
// ends early) and invalid property value (a setting out of range).
constexpr qint32 InvalidArgument = 5;
constexpr qint32 InvalidPropertyValue = 380;
} // namespace JsonErrorNumber

class JsonError : public std::exception {
public:
    JsonError(qint32 number, QString message);

    qint32 Number() const { return number_; }
    QString Source() const;
    QString Message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

    static JsonError IsArrayLocked();
    static JsonError KeyRequired();
    static JsonError ArrayReadByName();
    static JsonError NotJsonItem();
    static JsonError NameNotFound();
    static JsonError ForeignObject();
    static JsonError ArrayWriteByName();
    static JsonError ObjectWriteWithoutName();
    static JsonError ArrayRemoveByName();
    static JsonError EmptyValue(qsizetype position);
    static JsonError SecondDecimalPoint(qsizetype position);
    static JsonError DigitExpected(qsizetype position);
    static JsonError SecondExponentSign(qsizetype position);
    static JsonError NumberRanOffEnd();
    static JsonError NumberOverflow(qsizetype position);
    static JsonError InvalidStringCharacter(qsizetype position);
    static JsonError BadValue(qsizetype position);
    static JsonError SerializeFailed(const QString& name, const QString& value);
    static JsonError UnsupportedType(const QString& name, int variantType);
    static JsonError Expected(const QString& what, qsizetype position);
    static JsonError BadEscape(qsizetype position);
    static JsonError UnexpectedColon(qsizetype position);
    static JsonError NestingTooDeep(qsizetype position);  // position 0: not from the parser
    static JsonError BagInsideItself();
    static JsonError NoItemAt(qsizetype position);
    static JsonError TextEnded(qsizetype position);
    static JsonError InvalidPropertyValue();

private:
    qint32 number_;
    QString message_;
    QByteArray what_;
};

} // namespace kx
