// The update service's change page as the program builds it: whatever the page holds, the
// document has only the formats the builder sets (no picture, table, frame, tool tip or other
// attribute of the page), lists nested within the cap, links only to allowed web addresses of at
// most 8,192 characters, the text within its caps, and the page's text in it: the same letters,
// in the same order, as a plain reading of the HTML standard's tokenizer gives outside script,
// style, title, iframe, noembed and noframes (character references read by the standard's table,
// at most 31 characters of each grapheme cluster as Qt's own boundary finder parts them, Thai and
// Lao as Unicode parts them), or the start of them when the page was cut.
//
// The input is the page as UTF-8.
#include "FuzzCheck.h"
#include "update/ChangePage.h"
#include "update/NamedReferences.h"
#include "update/PageTokens.h"
#include "update/WebRequest.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's text layout needs a GUI application; no screen is drawn on.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

namespace {

// Letters only: white space and the "|" that parts table cells (or stood in the page) left out,
// as the builder places both where the page's layout asks; paragraph and frame marks are line
// breaks; U+200B is the break the builder puts after a cut cluster (and shows nothing).
QString Letters(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator && c != QChar(0xFDD0) && c != QChar(0xFDD1) && c != '|' &&
            c != QChar(0xFEFF) && c != QChar(0x200B))
            out += c;
    return out;
}

// The standard's names and their characters.
const std::map<std::string, std::pair<char32_t, char32_t>>& Names()
{
    static const std::map<std::string, std::pair<char32_t, char32_t>> names = [] {
        std::map<std::string, std::pair<char32_t, char32_t>> n;
        for (const NamedReference& r : kNamedReferences) n[r.name] = {r.first, r.second};
        return n;
    }();
    return names;
}

// A plain reading of the HTML standard's tokenizer, giving the page's text: CR and CR LF read as
// LF first; comments, doctypes, instructions, bogus comments and tags left out; character
// references read in text and in a textarea; script, style, title, iframe, noembed and noframes
// left out up to their end tag, xmp and textarea read as text up to theirs, all after plaintext
// text.
class PlainText {
public:
    explicit PlainText(const QString& page) : u_(Ucs4(page)), n_(qsizetype(u_.size())) { out_.reserve(page.size()); }

    QString Read()
    {
        qsizetype i = 0;
        while (i < n_) {
            if (u_[i] == '&') {
                i = Reference(i);
                continue;
            }
            if (u_[i] != '<') {
                Text(u_[i++]);
                continue;
            }
            if (At(i, "<!--")) {
                i = CommentEnd(i + 4);
            } else if (At(i, "<!") || At(i, "<?")) {
                i = PastNext('>', i + 2);
            } else if (At(i, "</")) {
                if (i + 2 == n_) {
                    out_ += "</";
                    i = n_;
                } else if (Letter(u_[i + 2])) {
                    i = Tag(i + 2, true);
                } else {
                    i = u_[i + 2] == '>' ? i + 3 : PastNext('>', i + 2);
                }
            } else if (i + 1 < n_ && Letter(u_[i + 1])) {
                i = Tag(i + 1, false);
            } else {
                Text('<');
                ++i;
            }
        }
        return out_;
    }

private:
    static std::u32string Ucs4(const QString& s)
    {
        std::u32string out;
        const auto units = s.toUcs4();
        out.reserve(size_t(units.size()));
        for (qsizetype k = 0; k < units.size(); ++k) {
            if (units[k] == '\r') {
                out += U'\n';
                if (k + 1 < units.size() && units[k + 1] == '\n') ++k;
            } else {
                out += units[k];
            }
        }
        return out;
    }

    static bool Letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool Digit(char32_t c) { return c >= '0' && c <= '9'; }
    static bool Space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }
    static char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

    bool At(qsizetype i, const char* s, bool anyCase = false) const
    {
        for (; *s; ++s, ++i)
            if (i >= n_ || (anyCase ? Lower(u_[i]) : u_[i]) != char32_t(*s)) return false;
        return true;
    }

    // After "</name" or "<name": a space, "/" or ">".
    bool EndsName(qsizetype i) const { return i < n_ && (Space(u_[i]) || u_[i] == '/' || u_[i] == '>'); }

    qsizetype PastNext(char32_t c, qsizetype i) const
    {
        while (i < n_ && u_[i] != c) ++i;
        return i < n_ ? i + 1 : n_;
    }

    // A comment ends at "-->" or "--!>"; "<!-->" and "<!--->" end at once.
    qsizetype CommentEnd(qsizetype i) const
    {
        if (i < n_ && u_[i] == '>') return i + 1;
        if (i + 1 < n_ && u_[i] == '-' && u_[i + 1] == '>') return i + 2;
        int dashes = 0;
        for (; i < n_; ++i) {
            const char32_t c = u_[i];
            if (dashes >= 2 && c == '>') return i + 1;
            if (dashes >= 2 && c == '!' && i + 1 < n_ && u_[i + 1] == '>') return i + 2;
            dashes = c == '-' ? dashes + 1 : 0;
        }
        return n_;
    }

    // As the builder shows a character of text.
    void Text(char32_t c)
    {
        if (c == '\f') out_ += ' ';
        else if (c == 0xFEFF) return;
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                 (c >= 0xD800 && c <= 0xDFFF))
            out_ += QChar::ReplacementCharacter;
        else if (c > 0xFFFF) {
            out_ += QChar(QChar::highSurrogate(c));
            out_ += QChar(QChar::lowSurrogate(c));
        } else {
            out_ += QChar(char16_t(c));
        }
    }

    // The reference at i, or its "&" as text; where reading goes on.
    qsizetype Reference(qsizetype i)
    {
        static constexpr char32_t kWindows1252[32] = {
            0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
        qsizetype j = i + 1;
        if (j < n_ && u_[j] == '#') {
            ++j;
            const bool hex = j < n_ && (u_[j] == 'x' || u_[j] == 'X');
            if (hex) ++j;
            std::string digits;
            for (; j < n_ && (Digit(u_[j]) || (hex && ((u_[j] >= 'a' && u_[j] <= 'f') || (u_[j] >= 'A' && u_[j] <= 'F'))));
                 ++j)
                if (!(digits.empty() && u_[j] == '0') && digits.size() < 16) digits += char(u_[j]);
            if (j == i + 2 + (hex ? 1 : 0)) {
                Text('&');
                return i + 1;
            }
            if (j < n_ && u_[j] == ';') ++j;
            const unsigned long long v = digits.empty() ? 0 : std::stoull(digits, nullptr, hex ? 16 : 10);
            char32_t c = v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ? 0xFFFD : char32_t(v);
            if (c >= 0x80 && c <= 0x9F) c = kWindows1252[c - 0x80];
            Text(c);
            return j;
        }
        std::string name;
        for (; j < n_ && name.size() < 32 && (Letter(u_[j]) || Digit(u_[j])); ++j) name += char(u_[j]);
        if (j < n_ && u_[j] == ';' && name.size() < 32) name += ';';
        // The longest name that the letters start with.
        for (size_t k = name.size(); k > 0; --k) {
            const auto it = Names().find(name.substr(0, k));
            if (it == Names().end()) continue;
            Text(it->second.first);
            if (it->second.second) Text(it->second.second);
            return i + 1 + qsizetype(k);
        }
        Text('&');
        return i + 1;
    }

    // The tag whose name starts at i, its attributes read; then the text of an element read raw.
    // Where reading goes on.
    qsizetype Tag(qsizetype i, bool end)
    {
        std::u32string name;
        for (; i < n_ && !EndsName(i); ++i) name += u_[i] == 0 ? char32_t(0xFFFD) : Lower(u_[i]);
        for (;;) {
            while (i < n_ && (Space(u_[i]) || u_[i] == '/')) ++i;
            if (i >= n_) return n_; // cut by the page's end: dropped
            if (u_[i] == '>') break;
            for (++i; i < n_ && !Space(u_[i]) && u_[i] != '/' && u_[i] != '>' && u_[i] != '='; ++i) {
            }
            while (i < n_ && Space(u_[i])) ++i;
            if (i < n_ && u_[i] == '=') {
                ++i;
                while (i < n_ && Space(u_[i])) ++i;
                if (i >= n_) return n_;
                if (u_[i] == '"' || u_[i] == '\'') {
                    const char32_t quote = u_[i];
                    for (++i; i < n_ && u_[i] != quote; ++i) {
                    }
                    if (i >= n_) return n_;
                    ++i;
                } else if (u_[i] != '>') {
                    for (; i < n_ && !Space(u_[i]) && u_[i] != '>'; ++i) {
                    }
                }
            }
        }
        ++i; // the ">"
        if (end) return i;
        if (name == U"plaintext") {
            for (; i < n_; ++i) Text(u_[i]);
            return n_;
        }
        const bool shown = name == U"textarea" || name == U"xmp";
        if (!shown && name != U"script" && name != U"style" && name != U"title" && name != U"iframe" &&
            name != U"noembed" && name != U"noframes")
            return i;
        const qsizetype endTag = name == U"script" ? ScriptEnd(i) : RawEnd(i, name);
        for (qsizetype k = i; k < endTag && shown;) {
            if (name == U"textarea" && u_[k] == '&') k = Reference(k);
            else Text(u_[k++]);
        }
        return endTag < n_ ? Tag(endTag + 2, true) : n_;
    }

    // Whether "</name" and a space, "/" or ">" stand at i.
    bool EndTagOf(qsizetype i, const std::u32string& name) const
    {
        if (i + 2 + qsizetype(name.size()) > n_ || u_[i] != '<' || u_[i + 1] != '/') return false;
        for (size_t k = 0; k < name.size(); ++k)
            if (Lower(u_[i + 2 + qsizetype(k)]) != name[k]) return false;
        return EndsName(i + 2 + qsizetype(name.size()));
    }

    qsizetype RawEnd(qsizetype i, const std::u32string& name) const
    {
        for (; i < n_; ++i)
            if (u_[i] == '<' && EndTagOf(i, name)) return i;
        return n_;
    }

    // Script text: "<!--" escapes it, "-->" ends that; "<script" within the escape escapes it
    // twice, where "</script" goes back to the escape and does not end the script.
    qsizetype ScriptEnd(qsizetype i) const
    {
        static const std::u32string kScript = U"script";
        enum { Plain, Escaped, Twice } mode = Plain;
        int dashes = 0;
        while (i < n_) {
            const char32_t c = u_[i];
            if (mode != Twice && c == '<' && EndTagOf(i, kScript)) return i;
            if (mode == Plain) {
                if (At(i, "<!--")) {
                    mode = Escaped;
                    dashes = 2;
                    i += 4;
                    continue;
                }
            } else if (c == '>' && dashes >= 2) {
                mode = Plain;
            } else if (mode == Escaped && At(i, "<script", true) && EndsName(i + 7)) {
                mode = Twice;
                dashes = 0;
                i += 8;
                continue;
            } else if (mode == Twice && c == '<' && EndTagOf(i, kScript)) {
                mode = Escaped;
                dashes = 0;
                i += 9;
                continue;
            }
            dashes = c == '-' ? dashes + 1 : 0;
            ++i;
        }
        return n_;
    }

    const std::u32string u_;
    const qsizetype n_;
    QString out_;
};

bool ThaiOrLao(char16_t c) { return c >= 0x0E00 && c <= 0x0EFF; }

// Whether c joins the cluster before by Unicode's rules: a mark, Thai or Lao AM, a joiner, a
// variation selector or an emoji modifier.
bool Joins(char32_t c)
{
    return QChar::isMark(c) || c == 0x0E33 || c == 0x0EB3 || c == 0x200C || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

// The first 31 characters of each grapheme cluster, as Qt's boundary finder parts the text, but
// for Thai and Lao, which Unicode parts by its rules (marks and AM join the cluster before): Qt's
// finder parts a text with any Thai or Lao in it at every unit.
QString CapClusters(const QString& text)
{
    const qsizetype n = text.size();
    std::vector<bool> starts(size_t(n) + 1, false);
    for (qsizetype k = 0; k < n;) {
        qsizetype end = k;
        const bool thai = ThaiOrLao(text[k].unicode());
        while (end < n && ThaiOrLao(text[end].unicode()) == thai) ++end;
        if (thai) {
            for (qsizetype j = k; j < end; ++j) starts[size_t(j)] = !Joins(text[j].unicode());
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.mid(k, end - k));
            for (qsizetype b = finder.toNextBoundary(); b >= 0; b = finder.toNextBoundary()) starts[size_t(k + b)] = true;
            const bool pair = text[k].isHighSurrogate() && k + 1 < n && text[k + 1].isLowSurrogate();
            starts[size_t(k)] = !Joins(pair ? QChar::surrogateToUcs4(text[k], text[k + 1]) : text[k].unicode());
        }
        k = end;
    }
    QString out;
    out.reserve(n);
    int chars = 0;
    for (qsizetype k = 0; k < n; ++k) {
        if (k == 0 || starts[size_t(k)]) chars = 0;
        const bool pair = text[k].isHighSurrogate() && k + 1 < n && text[k + 1].isLowSurrogate();
        if (chars++ < 31) {
            out += text[k];
            if (pair) out += text[k + 1];
        }
        if (pair) ++k;
    }
    return out;
}

const std::set<int> kCharProperties = {QTextFormat::FontWeight,     QTextFormat::FontItalic,
                                       QTextFormat::TextUnderlineStyle, QTextFormat::FontFamilies,
                                       QTextFormat::FontFixedPitch, QTextFormat::FontSizeAdjustment,
                                       QTextFormat::IsAnchor,       QTextFormat::AnchorHref,
                                       QTextFormat::ForegroundBrush, kItemNumberProperty};
const std::set<int> kBlockProperties = {QTextFormat::HeadingLevel, QTextFormat::BlockTopMargin,
                                        QTextFormat::BlockBottomMargin, QTextFormat::BlockIndent,
                                        QTextFormat::ObjectIndex};
const std::set<int> kListProperties = {QTextFormat::ListStyle, QTextFormat::ListIndent};

bool Within(const QTextFormat& f, const std::set<int>& allowed)
{
    const auto props = f.properties();
    for (auto it = props.begin(); it != props.end(); ++it)
        if (!allowed.count(it.key())) {
            std::fprintf(stderr, "format %d has property 0x%x\n", f.type(), it.key());
            return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QTextDocument doc;
    const bool cut = BuildChangePage(doc, page);

    // One frame, the document's own; no picture, table or tool tip; no property the builder does
    // not set.
    KX_FUZZ_CHECK(doc.rootFrame()->childFrames().isEmpty());
    const QTextFormat root = doc.rootFrame()->frameFormat();
    for (const QTextFormat& f : doc.allFormats()) {
        KX_FUZZ_CHECK(!f.isImageFormat() && !f.isTableFormat() && !f.isTableCellFormat());
        KX_FUZZ_CHECK(!f.hasProperty(QTextFormat::TextToolTip));
        if (f.isFrameFormat()) KX_FUZZ_CHECK(f == root);
        else if (f.isListFormat()) KX_FUZZ_CHECK(Within(f, kListProperties));
        else if (f.isBlockFormat()) KX_FUZZ_CHECK(Within(f, kBlockProperties));
        else if (f.isCharFormat()) KX_FUZZ_CHECK(Within(f, kCharProperties));
        else KX_FUZZ_CHECK(false);
    }

    QString shown;
    int blocks = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        ++blocks;
        if (QTextList* list = b.textList()) {
            KX_FUZZ_CHECK(list->format().indent() >= 1 && list->format().indent() <= kPageListDepthCap);
        }
        KX_FUZZ_CHECK(b.blockFormat().indent() <= kPageListDepthCap);
        QString text;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A list item's number written as text is the builder's, not the page's.
            if (f.property(kItemNumberProperty).toBool()) {
                KX_FUZZ_CHECK(it == b.begin() && !b.textList());
                continue;
            }
            text += it.fragment().text();
            KX_FUZZ_CHECK(f.isAnchor() == f.hasProperty(QTextFormat::AnchorHref));
            if (f.isAnchor()) {
                KX_FUZZ_CHECK(f.anchorHref().size() <= kLongestAddress);
                const QUrl url(f.anchorHref(), QUrl::StrictMode);
                KX_FUZZ_CHECK(url.scheme() == "https" || url.scheme() == "http");
                KX_FUZZ_CHECK(WebRequest::IsAllowedUrl(url));
            }
        }
        // The line saying the page was cut is not the page's.
        if (!(cut && !b.next().isValid())) shown += text + '\n';
    }
    KX_FUZZ_CHECK(blocks <= kPageBlockCap + 1);
    KX_FUZZ_CHECK(shown.size() <= kPageTextCap + kPageBlockCap);
    if (cut) KX_FUZZ_CHECK(doc.lastBlock().text() == PageCutText());

    const QString got = Letters(shown);
    const QString expected = Letters(CapClusters(PlainText(page).Read()));
    const bool same = cut ? expected.startsWith(got) : got == expected;
    if (!same)
        std::fprintf(stderr, "shown:    %s\nthe page: %s\n", got.toUtf8().constData(), expected.toUtf8().constData());
    KX_FUZZ_CHECK(same);
    return 0;
}
