/*
 * Finds the encoding a fetched page is written in, the way a browser does, and turns its bytes
 * into text. PageEncoding checks a byte order mark first, then the Content-Type header's charset
 * through HeaderCharset and EncodingOfLabel, then a Prescan of the body's first kPrescanBytes
 * bytes for a meta tag, and otherwise settles on UTF-8. DecodePage calls PageEncoding again with
 * the same inputs and picks a decoder by name: Qt's UTF-8, DecodeUtf16, DecodeWindows1252,
 * DecodeUserDefined, the replacement case, or DecodeWithIconv. kLabels turns labels into Encoding
 * Standard names, and those names are the keys of kIconvNames.
 */
#include "update/PageCharset.h"

#include <QByteArrayView>
#include <QList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace kx {

namespace {

// One name-to-name pair, used both by kLabels (label to encoding) and by kIconvNames (encoding to
// glibc name). Both views point at string literals, so encoding.data() ends in a NUL;
// DecodeWithIconv relies on this when it passes that pointer to iconv_open.
struct Label {
    std::string_view label;
    std::string_view encoding;
};

// The Encoding Standard's labels and the encodings they name.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"},
    {"cp866", "IBM866"},
    {"csibm866", "IBM866"},
    {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso88593", "ISO-8859-3"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"l3", "ISO-8859-3"},
    {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso88594", "ISO-8859-4"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"l4", "ISO-8859-4"},
    {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"},
    {"asmo-708", "ISO-8859-6"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso88598", "ISO-8859-8"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso885910", "ISO-8859-10"},
    {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"},
    {"iso_8859-15", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"},
    {"csgb2312", "GBK"},
    {"csiso58gb231280", "GBK"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"iso-ir-58", "GBK"},
    {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"cn-big5", "Big5"},
    {"csbig5", "Big5"},
    {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"},
    {"csksc56011987", "EUC-KR"},
    {"euc-kr", "EUC-KR"},
    {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// glibc's name for the encodings decoded through iconv. GBK is read as gb18030 and Big5 with the
// Hong Kong additions, as browsers read them.
constexpr Label kIconvNames[] = {
    {"IBM866", "IBM866"},           {"ISO-8859-2", "ISO-8859-2"},   {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},   {"ISO-8859-5", "ISO-8859-5"},   {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},   {"ISO-8859-8", "ISO-8859-8"},   {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10"}, {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"}, {"ISO-8859-16", "ISO-8859-16"}, {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},           {"macintosh", "MACINTOSH"},     {"windows-874", "CP874"},
    {"windows-1250", "CP1250"},     {"windows-1251", "CP1251"},     {"windows-1253", "CP1253"},
    {"windows-1254", "CP1254"},     {"windows-1255", "CP1255"},     {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},     {"windows-1258", "CP1258"},     {"x-mac-cyrillic", "MAC-CYRILLIC"},
    {"GBK", "GB18030"},             {"gb18030", "GB18030"},         {"Big5", "BIG5-HKSCS"},
    {"EUC-JP", "EUC-JP"},           {"ISO-2022-JP", "ISO-2022-JP"}, {"Shift_JIS", "CP932"},
    {"EUC-KR", "CP949"},
};

// windows-1252's bytes 0x80 to 0x9F; the others are Latin-1's.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A browser looks no further into the page for a meta naming its character set.
constexpr qsizetype kPrescanBytes = 1024;

// HTML's five ASCII space bytes; a vertical tab is not one of them.
bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// ASCII only: bytes of 0x80 and above pass through unchanged, so any non-ASCII label can match no
// table entry.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The encoding a label names, empty for an unknown label.
QByteArray EncodingOfLabel(QByteArrayView label)
{
    // Surrounding whitespace is dropped, so " UTF-8 " is found as "utf-8".
    label = label.trimmed();
    // Lower-cased into a new buffer of the same length; every kLabels label is lower case, so the
    // match ignores case: "Latin1" becomes "latin1", which gives "windows-1252".
    QByteArray lower(label.size(), Qt::Uninitialized);
    std::transform(label.begin(), label.end(), lower.begin(), Lower);
    const std::string_view wanted(lower.constData(), size_t(lower.size()));
    // A linear scan that stops at the first equal label; no entry is empty, so an empty or blank
    // label returns empty.
    for (const Label& l : kLabels)
        if (l.label == wanted) return QByteArray(l.encoding.data(), qsizetype(l.encoding.size()));
    return {};
}

// The charset parameter of a Content-Type header value, quoted or not; empty when none.
QByteArray HeaderCharset(const QByteArray& header)
{
    // Part 0 is the media type, so parameters are read from part 1 on; the first charset parameter
    // wins and any later one is ignored.
    const QList<QByteArray> parts = header.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // A part without "=" is skipped, and the parameter name is compared without regard to case
        // ("Charset=" counts).
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // A quoted value runs to the next quote, or to the end when that quote is missing: for
        // `text/html; charset="utf-8"` the part is `charset="utf-8"` and the result is utf-8.
        if (value.startsWith('"')) {
            const qsizetype end = value.indexOf('"', 1);
            value = end < 0 ? value.mid(1) : value.mid(1, end - 1);
        }
        return value;
    }
    return {};
}

// The charset named in a meta's content attribute ("text/html; charset=..."), as browsers find it.
QByteArray CharsetInContent(const QByteArray& content)
{
    // The search for "charset" is case-sensitive; Prescan's Attribute has already lower-cased the
    // content value it passes in.
    qsizetype pos = 0;
    const qsizetype n = content.size();
    for (;;) {
        // Example: "text/html; charset = 'koi8-r'" finds "charset" at 11, moves pos to 18, skips
        // the space, takes "=", skips the space, sees a quote and returns koi8-r.
        const qsizetype found = content.indexOf("charset", pos);
        if (found < 0) return {};
        pos = found + 7;
        while (pos < n && IsSpace(content[pos])) ++pos;
        // A "charset" with no "=" after it is not the parameter; the search resumes after it.
        if (pos >= n || content[pos] != '=') continue;
        ++pos;
        while (pos < n && IsSpace(content[pos])) ++pos;
        if (pos >= n) return {};
        const char q = content[pos];
        if (q == '"' || q == '\'') {
            const qsizetype end = content.indexOf(q, pos + 1);
            // A quote that is never closed names nothing.
            return end < 0 ? QByteArray() : content.mid(pos + 1, end - pos - 1);
        }
        // An unquoted value ends at whitespace or ";", or at the end of the text.
        qsizetype end = pos;
        while (end < n && !IsSpace(content[end]) && content[end] != ';') ++end;
        return content.mid(pos, end - pos);
    }
}

// The byte-level prescan browsers make of a page's start for a meta naming its character set.
class Prescan {
public:
    // Holds the bytes and a read position that starts at 0; Encoding is meant to run once, because
    // pos_ is never reset.
    explicit Prescan(QByteArrayView bytes) : b_(bytes) {}

    QByteArray Encoding()
    {
        // Each branch leaves pos_ on the last byte it used (for a tag, its ">"), and the step at
        // the loop's end moves past it.
        while (pos_ < b_.size()) {
            if (At("<!--")) {
                // To the ">" of the first "-->" after "<!" (the comment's own dashes count).
                pos_ += 2;
                // Starting the search two bytes further, at the comment's own "--", lets "<!-->"
                // end at its own ">": pos_ becomes 2, end 4, and bytes 2 to 4 are "-->".
                qsizetype end = pos_ + 2;
                while (end < b_.size() && !(b_[end] == '>' && b_[end - 1] == '-' && b_[end - 2] == '-')) ++end;
                pos_ = end;
            } else if (AtMeta()) {
                // Steps over "<meta" and the space or "/" after it; if Meta finds nothing, pos_ is
                // left where its last Attribute call stopped, and the scan goes on from there.
                pos_ += 6;
                const QByteArray encoding = Meta();
                if (!encoding.isEmpty()) return encoding;
            } else if (pos_ + 1 < b_.size() && b_[pos_] == '<' &&
                       (IsLetter(b_[pos_ + 1]) ||
                        (b_[pos_ + 1] == '/' && pos_ + 2 < b_.size() && IsLetter(b_[pos_ + 2])))) {
                while (pos_ < b_.size() && !IsSpace(b_[pos_]) && b_[pos_] != '>') ++pos_;
                // Any other tag's attributes are read only to step over them, so a ">" inside a
                // quoted value does not end the tag early.
                QByteArray name, value;
                while (Attribute(name, value)) {
                }
            } else if (At("<!") || At("</") || At("<?")) {
                while (pos_ < b_.size() && b_[pos_] != '>') ++pos_;
            }
            ++pos_;
        }
        // No usable meta was found in these bytes.
        return {};
    }

private:
    bool At(std::string_view s) const
    {
        // An exact, case-sensitive match that never reads past the end of the bytes.
        return b_.size() - pos_ >= qsizetype(s.size()) && std::equal(s.begin(), s.end(), b_.begin() + pos_);
    }
    bool AtMeta() const
    {
        // Six bytes are needed: "<meta" plus one more. That last byte must be whitespace or "/",
        // so "<metadata" does not count.
        if (b_.size() - pos_ < 6 || b_[pos_] != '<') return false;
        for (int i = 0; i < 4; ++i)
            if (Lower(b_[pos_ + 1 + i]) != "meta"[i]) return false;
        return IsSpace(b_[pos_ + 5]) || b_[pos_ + 5] == '/';
    }

    // A meta's attributes; the encoding it names when it names one as a browser takes it.
    QByteArray Meta()
    {
        // Only the first of a repeated attribute name is used; later copies are skipped.
        QList<QByteArray> seen;
        bool gotPragma = false;
        int needPragma = -1; // unknown, no, yes
        QByteArray charset;
        bool charsetSet = false; // an unknown label in charset still counts as set
        QByteArray name, value;
        while (Attribute(name, value)) {
            if (seen.contains(name)) continue;
            seen.append(name);
            if (name == "http-equiv") {
                // Values arrive lower-cased, so "Content-Type" matches too.
                if (value == "content-type") gotPragma = true;
            } else if (name == "content") {
                const QByteArray encoding = EncodingOfLabel(CharsetInContent(value));
                if (!encoding.isEmpty() && !charsetSet) {
                    charset = encoding;
                    charsetSet = true;
                    needPragma = 1;
                }
            } else if (name == "charset") {
                // An unknown label leaves charset empty but still marks it as set, so a later
                // content cannot supply one and the meta yields nothing.
                charset = EncodingOfLabel(value);
                charsetSet = true;
                needPragma = 0;
            }
        }
        // An empty result makes Encoding go on to the next meta.
        if (needPragma < 0 || (needPragma == 1 && !gotPragma) || charset.isEmpty()) return {};
        // A page cannot be UTF-16 if these bytes could be read as ASCII.
        if (charset == "UTF-16LE" || charset == "UTF-16BE") return "UTF-8";
        // x-user-defined named in a meta is read as windows-1252.
        if (charset == "x-user-defined") return "windows-1252";
        return charset;
    }

    // The next attribute, its name and value lower-cased; false at a tag's end or the bytes' end.
    bool Attribute(QByteArray& name, QByteArray& value)
    {
        // Both outputs start empty on each call, so a valueless attribute never carries over the
        // previous value.
        name.clear();
        value.clear();
        while (pos_ < b_.size() && (IsSpace(b_[pos_]) || b_[pos_] == '/')) ++pos_;
        if (pos_ >= b_.size() || b_[pos_] == '>') return false;
        for (;; ++pos_) {
            if (pos_ >= b_.size()) return false;
            const char c = b_[pos_];
            // An "=" as the first byte becomes part of the name: "=x" gives the name "=x".
            if (c == '=' && !name.isEmpty()) break;
            // After whitespace, a name with no "=" following is a valueless attribute; pos_ stays
            // on the next attribute's first byte.
            if (IsSpace(c)) {
                while (pos_ < b_.size() && IsSpace(b_[pos_])) ++pos_;
                if (pos_ >= b_.size()) return false;
                if (b_[pos_] != '=') return true;
                break;
            }
            // "/" or ">" ends a valueless name and is left for the caller's next call, which stops
            // on ">".
            if (c == '/' || c == '>') return true;
            name += Lower(c);
        }
        // Steps over the "=".
        ++pos_; // the "="
        while (pos_ < b_.size() && IsSpace(b_[pos_])) ++pos_;
        if (pos_ >= b_.size()) return false;
        const char q = b_[pos_];
        // A quoted value is lower-cased up to its closing quote, and pos_ ends just past that
        // quote; an unclosed quote reaches the end and returns false.
        if (q == '"' || q == '\'') {
            for (++pos_; pos_ < b_.size(); ++pos_) {
                if (b_[pos_] == q) {
                    ++pos_;
                    return true;
                }
                value += Lower(b_[pos_]);
            }
            return false;
        }
        // "name=>" gives an empty value and leaves pos_ on the ">".
        if (q == '>') return true;
        // An unquoted value runs to whitespace or ">", and pos_ is left on that byte.
        for (; pos_ < b_.size(); ++pos_) {
            if (IsSpace(b_[pos_]) || b_[pos_] == '>') return true;
            value += Lower(b_[pos_]);
        }
        return false;
    }

    QByteArrayView b_;
    qsizetype pos_ = 0;
};

// Reads two bytes per unit in the given order; a valid surrogate pair is kept, and a lone
// surrogate becomes U+FFFD.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString out;
    out.reserve(bytes.size() / 2 + 1);
    const auto unit = [&](qsizetype i) {
        // Example, little-endian: bytes 3D D8 00 DE give the units D83D and DE00, a high-low pair,
        // so both are written.
        const auto hi = uchar(bytes[bigEndian ? i : i + 1]), lo = uchar(bytes[bigEndian ? i + 1 : i]);
        return char16_t(hi << 8 | lo);
    };
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // Checking i + 3 first makes sure the second unit is complete before it is read.
        if (QChar::isHighSurrogate(u) && i + 3 < bytes.size() && QChar::isLowSurrogate(unit(i + 2))) {
            out += QChar(u);
            out += QChar(unit(i + 2));
            // With the loop's own step of 2, this moves past both units of the pair.
            i += 2;
        } else if (QChar::isSurrogate(u)) {
            out += QChar::ReplacementCharacter;
        } else {
            out += QChar(u);
        }
    }
    if (i < bytes.size()) out += QChar::ReplacementCharacter; // an odd byte at the end
    return out;
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    // One QChar per byte, so the text is exactly as long as the input.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (const char c : bytes) {
        const auto b = uchar(c);
        *o++ = QChar(Windows1252Character(b));
    }
    return out;
}

QString DecodeUserDefined(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    // ASCII bytes stand for themselves; bytes 0x80 to 0xFF map in order onto U+F780 to U+F7FF, so
    // 0x80 becomes U+F780 and 0xFF becomes U+F7FF.
    for (const char c : bytes) *o++ = QChar(uchar(c) < 0x80 ? char16_t(uchar(c)) : char16_t(0xF780 + uchar(c) - 0x80));
    return out;
}

// Through glibc's iconv: a byte that does not decode becomes U+FFFD and reading goes on after it;
// a sequence cut off by the end becomes one U+FFFD.
QString DecodeWithIconv(const char* name, QByteArrayView bytes)
{
    const iconv_t cd = iconv_open("UTF-8", name);
    // If glibc does not know the name, the bytes are read as UTF-8 instead.
    if (cd == iconv_t(-1)) return QString::fromUtf8(bytes);
    // Starts at twice the input size plus 64 and doubles whenever it runs short.
    QByteArray out(bytes.size() * 2 + 64, Qt::Uninitialized);
    qsizetype used = 0;
    // iconv takes a non-const input pointer but only reads through it.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    for (;;) {
        // Room for a replacement character at least.
        if (out.size() - used < 8) out.resize(out.size() * 2);
        char* o = out.data() + used;
        size_t outLeft = size_t(out.size() - used);
        // Once all input is used, a call with null input flushes any pending shift state, for
        // example to end ISO-2022-JP's escape sequences.
        const bool flushing = inLeft == 0;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &o, &outLeft) : iconv(cd, &in, &inLeft, &o, &outLeft);
        // errno is saved at once, before the resizes below can change it.
        const int error = errno;
        // iconv moves o forward even when it fails, so used is worked out from o before any resize
        // can move the buffer.
        used = o - out.data();
        if (r != size_t(-1)) {
            if (flushing) break;
            continue;
        }
        // The output filled up; after the buffer doubles, the loop resumes from where in stopped.
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing) break;
        if (out.size() - used < 3) out.resize(out.size() * 2);
        // The three UTF-8 bytes of U+FFFD.
        std::copy_n("\xEF\xBF\xBD", 3, out.data() + used);
        used += 3;
        // EINVAL means the input ended inside a sequence: that whole tail becomes one U+FFFD and
        // the next pass flushes. Any other error skips one byte, so each bad byte gets its own
        // U+FFFD.
        if (error == EINVAL) {
            inLeft = 0; // cut off by the end
        } else {
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.truncate(used);
    return QString::fromUtf8(out);
}

} // namespace

QByteArray PageEncoding(const QByteArray& body, const QByteArray& contentTypeHeader)
{
    // A byte order mark overrides everything else: a body starting FF FE is UTF-16LE even when the
    // header says charset=utf-8.
    if (body.startsWith("\xEF\xBB\xBF")) return "UTF-8";
    if (body.startsWith("\xFE\xFF")) return "UTF-16BE";
    if (body.startsWith("\xFF\xFE")) return "UTF-16LE";
    // A missing or unknown header label gives empty, and the search goes on. A header naming
    // UTF-16 is kept as it is; only a meta's UTF-16 is changed to UTF-8.
    const QByteArray fromHeader = EncodingOfLabel(HeaderCharset(contentTypeHeader));
    if (!fromHeader.isEmpty()) return fromHeader;
    // Only the first 1024 bytes are scanned, or the whole body when it is shorter.
    const QByteArray fromMeta = Prescan(QByteArrayView(body).first(std::min(body.size(), kPrescanBytes))).Encoding();
    if (!fromMeta.isEmpty()) return fromMeta;
    return "UTF-8";
}

char16_t Windows1252Character(unsigned char byte)
{
    // Only 0x80 to 0x9F go through the table, at index byte - 0x80; every other byte is its own
    // code point, so 0x41 stays 'A'.
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t(byte);
}

QString DecodePage(const QByteArray& body, const QByteArray& contentTypeHeader)
{
    // Every branch below compares exact encoding names, as spelled in kLabels and the literals in
    // PageEncoding.
    const QByteArray encoding = PageEncoding(body, contentTypeHeader);
    QByteArrayView bytes(body);
    if (encoding == "UTF-8") {
        // The mark is dropped only when present; UTF-8 chosen through the header or a meta may
        // have none.
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        return QString::fromUtf8(bytes);
    }
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE") {
        const bool big = encoding == "UTF-16BE";
        // Only the mark that matches the chosen byte order is dropped.
        if (bytes.startsWith(big ? "\xFE\xFF" : "\xFF\xFE")) bytes = bytes.sliced(2);
        return DecodeUtf16(bytes, big);
    }
    // windows-1252, reached from labels such as "latin1" and "us-ascii", is decoded here and has
    // no kIconvNames entry.
    if (encoding == "windows-1252") return DecodeWindows1252(bytes);
    if (encoding == "x-user-defined") return DecodeUserDefined(bytes);
    // An encoding browsers refuse to read (a way to slip markup past filters) shows nothing.
    if (encoding == "replacement") return bytes.isEmpty() ? QString() : QString(QChar::ReplacementCharacter);
    // The encoding name is looked up among glibc's names: "Shift_JIS" is decoded as CP932 and
    // "GBK" as GB18030.
    for (const Label& l : kIconvNames)
        if (l.label == std::string_view(encoding.constData(), size_t(encoding.size())))
            return DecodeWithIconv(l.encoding.data(), bytes);
    return QString::fromUtf8(bytes);
}

} // namespace kx
