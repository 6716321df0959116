/*
 * Converts Unicode text to Windows-1252 and PDFDocEncoding bytes, turns Windows-1252 bytes back
 * into code points, and gives WinAnsiEncoding glyph names. In both code pages most codes equal
 * their Latin-1 code point, so only a few ranges need tables. Those tables are read directly by
 * index to decode, and turned into lazily built hashes from code point to byte to encode.
 * Characters with no byte become '?'.
 */
#include "pdf/WinAnsi.h"

#include <QHash>

#include <iterator>

namespace kx {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the bytes Windows-1252 leaves unassigned.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 98-9F
};

// Glyph names of the codes 32 to 255 (WinAnsiEncoding); nullptr where the code has no glyph.
const char* const kGlyphNames[] = {
    // 0x20
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    // 0x30
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    // 0x40
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    // 0x50
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    // 0x60
    "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    // 0x70
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "braceleft", "bar", "braceright", "asciitilde", nullptr,
    // 0x80
    "Euro", nullptr, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", nullptr, "Zcaron", nullptr,
    // 0x90
    nullptr, "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", nullptr, "zcaron", "Ydieresis",
    // 0xA0
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    // 0xB0
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",
    // 0xC0
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    // 0xD0
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    // 0xE0
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    // 0xF0
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};
// 256 minus the 32 control codes gives 224 entries, so code - 32 indexes each code from 32 to 255
// without running past the end.
static_assert(std::size(kGlyphNames) == 224);

// Reverses kHighControls and skips its zeros, so no code point maps to an unassigned byte: U+20AC
// gives 0x80, and U+2122 at index 0x19 gives 0x99.
const QHash<char32_t, char>& HighTable()
{
    // The static is built once, on the first call, and reused by every later lookup.
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        for (int i = 0; i < 32; ++i)
            if (kHighControls[i] != 0) t.insert(kHighControls[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

// PDFDocEncoding's own characters at 0x18 to 0x1F and 0x80 to 0xA0; 0 marks undefined codes.
constexpr char32_t kDocLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t kDocHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, // 80-87
    0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, // 88-8F
    0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, // 90-97
    0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      // 98-9F
    0x20AC,                                                         // A0
};

// The same reversal for PDFDocEncoding: kDocLow has no zeros and is inserted whole, and index 32
// of kDocHigh puts U+20AC at 0xA0.
const QHash<char32_t, char>& DocTable()
{
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        for (int i = 0; i < 8; ++i) t.insert(kDocLow[i], static_cast<char>(0x18 + i));
        for (int i = 0; i < 33; ++i)
            if (kDocHigh[i] != 0) t.insert(kDocHigh[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

QByteArray ToPdfDocEncoding(const QString& text)
{
    QByteArray out;
    // Each code point gives one byte, and a surrogate pair is two UTF-16 units but one code point,
    // so the output never exceeds this reservation.
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) {
        // These are the code points whose byte is their own value: printable ASCII, tab, LF, CR,
        // and 0xA1 to 0xFF except the soft hyphen 0xAD. U+00E9 gives 0xE9, while U+2014 falls
        // through and the table gives 0x84.
        const bool same = (cp >= 0x20 && cp < 0x7F) || cp == '\t' || cp == '\n' || cp == '\r' ||
                          (cp >= 0xA1 && cp <= 0xFF && cp != 0xAD);
        if (same) {
            out.append(static_cast<char>(cp));
            continue;
        }
        const auto it = DocTable().constFind(cp);
        // U+00A0, U+00AD, the other control codes and anything the tables lack, such as most CJK
        // text, all become '?'.
        out.append(it == DocTable().constEnd() ? '?' : it.value());
    }
    return out;
}

char WinAnsiByte(char32_t codePoint)
{
    // Code points below 0x80, control codes included, pass through unchanged. U+0080 to U+009F are
    // not passed and the table holds no such value, so U+0085 gives '?'.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    const auto it = HighTable().constFind(codePoint);
    return it == HighTable().constEnd() ? '?' : it.value();
}

QByteArray ToWinAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) out.append(WinAnsiByte(cp));
    return out;
}

char32_t FromWinAnsiByte(unsigned char byte)
{
    // Bytes outside 0x80 to 0x9F are their own code point. 0x93 reads kHighControls[0x13], which
    // is U+201C, and 0x81 finds 0 and gives U+FFFD.
    if (byte < 0x80 || byte >= 0xA0) return byte;
    const char32_t cp = kHighControls[byte - 0x80];
    return cp == 0 ? 0xFFFD : cp;
}

const char* WinAnsiGlyphName(unsigned char code)
{
    // An unsigned char keeps code - 32 at 223 or below. Codes 0x7F and the unassigned bytes give
    // nullptr from the table, and 0xA0 and 0xAD share "space" and "hyphen".
    return code < 32 ? nullptr : kGlyphNames[code - 32];
}

} // namespace kx
