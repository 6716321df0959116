#pragma once
// Writes a JsonBag and its child bags as JSON text, compact or one item per line. The layout
// settings are those of the bag whose text is asked for; child bags' own settings are not used.
#include "update/JsonValue.h"

#include <QString>
#include <QStringView>

namespace kx {

class JsonBag;

class JsonWriter {
public:
    explicit JsonWriter(const JsonBag& settings);

    // Throws JsonError for values JSON cannot carry (dates, infinities, NaN) and for nesting
    // deeper than JsonBag::MaxDepth.
    QString Write(const JsonBag& bag);

    // The text as a quoted JSON string with the bag's escapes.
    static QString EscapeString(QStringView text);

private:
    void WriteValue(const QString* name, const JsonValue& value, int level);
    void WriteBag(const JsonBag& bag, int level);
    void Indent(int level);

    bool whitespace_;
    int indent_;
    QString newLine_;
    QString out_;
};

} // namespace kx
