/*
 * Reads the character widths from .afm text without copying: the text is cut into line and field
 * views, and only the lines between StartCharMetrics and EndCharMetrics are used. For each glyph
 * line the width is stored by glyph name and, for symbolic or unnamed glyphs, by code. The 256
 * table entries then come from the codes for symbolic fonts, or, for text fonts, from the WinAnsi
 * glyph name of each code with the stored code as fallback.
 */
#include "pdf/AfmMetrics.h"

#include "pdf/WinAnsi.h"

#include <QHash>
#include <QList>

#include <charconv>
#include <cmath>

namespace kx {

namespace {

// The whole view must be a number: "12a" and "" fail.
bool ToInt(QByteArrayView s, int& out)
{
    const char* b = s.data();
    const char* e = b + s.size();
    auto res = std::from_chars(b, e, out);
    return res.ec == std::errc() && res.ptr == e;
}

// "556.5" gives 556. Values that are not finite or exceed a magnitude of 1e6 are rejected, so the
// cast always fits in an int.
bool ToWidth(QByteArrayView s, int& out)
{
    double v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    auto res = std::from_chars(b, e, v);
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<int>(v); // the integer part, as the metrics are whole numbers in practice
    return true;
}

// Blanks are the space and the control characters tab through carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Calls f with each piece of text between separators (as split() would give them, but as views:
// a font file has hundreds of lines, and copying each, then each field, is most of the work);
// f returns false to stop.
template <typename F>
void ForEachPiece(QByteArrayView text, char sep, F f)
{
    // Looping while from <= size also delivers the empty piece after a final separator: "a;b;"
    // gives "a", "b" and "", and empty text gives one empty piece.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype end = text.indexOf(sep, from);
        if (end < 0) end = text.size();
        if (!f(text.sliced(from, end - from))) return;
        from = end + 1;
    }
}

// Skips leading blanks, returns the word and leaves rest just after it; a view with no word left
// gives an empty word.
QByteArrayView NextWord(QByteArrayView& rest)
{
    qsizetype from = 0;
    while (from < rest.size() && IsBlank(rest[from])) ++from;
    qsizetype to = from;
    while (to < rest.size() && !IsBlank(rest[to])) ++to;
    const QByteArrayView word = rest.sliced(from, to - from);
    rest = rest.sliced(to);
    return word;
}

} // namespace

const QStringList& StandardFontNames()
{
    static const QStringList names = {
        "Courier",      "Courier-Bold",   "Courier-BoldOblique", "Courier-Oblique",
        "Helvetica",    "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
        "Symbol",       "Times-Bold",     "Times-BoldItalic",    "Times-Italic",
        "Times-Roman",  "ZapfDingbats",
    };
    return names;
}

bool IsSymbolicFont(const QString& fontName)
{
    return fontName == QLatin1String("Symbol") || fontName == QLatin1String("ZapfDingbats");
}

AfmWidthTable ParseAfmWidths(const QByteArray& afmText, bool builtInEncoding)
{
    // The keys are views into afmText and stay valid only for this call.
    QHash<QByteArrayView, int> byName; // names point into afmText
    std::array<int, 256> byCode{};
    std::array<bool, 256> hasCode{};

    bool inMetrics = false;
    ForEachPiece(afmText, '\n', [&](QByteArrayView rawLine) {
        const QByteArrayView line = rawLine.trimmed();
        if (!inMetrics) {
            if (line.startsWith("StartCharMetrics")) inMetrics = true;
            return true;
        }
        if (line.startsWith("EndCharMetrics")) return false;
        int code = -1;
        int width = 0;
        bool hasWidth = false;
        QByteArrayView name;
        ForEachPiece(line, ';', [&](QByteArrayView field) {
            // A key and its value, between blanks; words after them do not count.
            const QByteArrayView key = NextWord(field);
            const QByteArrayView value = NextWord(field);
            // Fields with a key and no value, and the empty piece after a trailing ';', are
            // skipped.
            if (value.isEmpty()) return true;
            if (key == "C") {
                if (!ToInt(value, code)) code = -1;
            } else if (key == "CH") {
                bool ok = false;
                // The angle brackets are removed before reading the hex: "<41>" gives 65. A value
                // of two characters or fewer gives an empty text, which fails to parse.
                const QByteArrayView hex = value.size() > 2 ? value.sliced(1, value.size() - 2) : QByteArrayView(); // <20>
                code = hex.toInt(&ok, 16);
                if (!ok) code = -1;
            } else if (key == "WX" || key == "W0X") {
                hasWidth = ToWidth(value, width);
            } else if (key == "N") {
                name = value;
            }
            return true;
        });
        // A metrics line without a readable width adds nothing, neither by name nor by code.
        if (!hasWidth) return true;
        if (!name.isEmpty()) byName.insert(name, width);
        // For "C 65 ; WX 722 ; N A ;" in a text font, only the name "A" is stored, so the code is
        // used only for glyphs that have no name.
        if (code >= 0 && code <= 255 && (builtInEncoding || name.isEmpty())) {
            byCode[code] = width;
            hasCode[code] = true;
        }
        return true;
    });

    AfmWidthTable table{};
    for (int c = 0; c < 256; ++c) {
        if (builtInEncoding) {
            // Built-in codes below 32 always measure 0, whatever the file gives for them.
            table[c] = c >= 32 ? byCode[c] : 0;
            continue;
        }
        if (c < 32) continue;
        // A code without a WinAnsi glyph name, or with a name the file lacks, falls back to the
        // width stored for the code and is otherwise left at 0.
        const char* glyph = WinAnsiGlyphName(static_cast<unsigned char>(c));
        const auto it = glyph ? byName.constFind(QByteArrayView(glyph)) : byName.constEnd();
        if (it != byName.constEnd()) table[c] = it.value();
        else if (hasCode[c]) table[c] = byCode[c];
    }
    return table;
}

} // namespace kx
