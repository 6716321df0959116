#include "pdf/AfmMetrics.h"

#include "pdf/WinAnsi.h"

#include <QHash>
#include <QList>

#include <charconv>
#include <cmath>

namespace kx {

namespace {

bool ToInt(const QByteArray& s, int& out)
{
    const char* b = s.constData();
    const char* e = b + s.size();
    auto res = std::from_chars(b, e, out);
    return res.ec == std::errc() && res.ptr == e;
}

bool ToWidth(const QByteArray& s, int& out)
{
    double v = 0;
    const char* b = s.constData();
    const char* e = b + s.size();
    auto res = std::from_chars(b, e, v);
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    out = static_cast<int>(v); // the integer part, as the metrics are whole numbers in practice
    return true;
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
    QHash<QByteArray, int> byName;
    std::array<int, 256> byCode{};
    std::array<bool, 256> hasCode{};

    bool inMetrics = false;
    for (QByteArray line : afmText.split('\n')) {
        line = line.trimmed();
        if (!inMetrics) {
            if (line.startsWith("StartCharMetrics")) inMetrics = true;
            continue;
        }
        if (line.startsWith("EndCharMetrics")) break;
        int code = -1;
        int width = 0;
        bool hasWidth = false;
        QByteArray name;
        for (const QByteArray& field : line.split(';')) {
            const QList<QByteArray> words = field.simplified().split(' ');
            if (words.size() < 2) continue;
            const QByteArray& key = words[0];
            if (key == "C") {
                if (!ToInt(words[1], code)) code = -1;
            } else if (key == "CH") {
                bool ok = false;
                const QByteArray hex = words[1].mid(1, words[1].size() - 2); // <20>
                code = hex.toInt(&ok, 16);
                if (!ok) code = -1;
            } else if (key == "WX" || key == "W0X") {
                hasWidth = ToWidth(words[1], width);
            } else if (key == "N") {
                name = words[1];
            }
        }
        if (!hasWidth) continue;
        if (!name.isEmpty()) byName.insert(name, width);
        if (code >= 0 && code <= 255 && (builtInEncoding || name.isEmpty())) {
            byCode[code] = width;
            hasCode[code] = true;
        }
    }

    AfmWidthTable table{};
    for (int c = 0; c < 256; ++c) {
        if (builtInEncoding) {
            table[c] = c >= 32 ? byCode[c] : 0;
            continue;
        }
        if (c < 32) continue;
        const char* glyph = WinAnsiGlyphName(static_cast<unsigned char>(c));
        const auto it = glyph ? byName.constFind(QByteArray(glyph)) : byName.constEnd();
        if (it != byName.constEnd()) table[c] = it.value();
        else if (hasCode[c]) table[c] = byCode[c];
    }
    return table;
}

} // namespace kx
