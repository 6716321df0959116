// The update service's change page as the program builds it: whatever the page holds, the
// document has only the formats the builder sets (no picture, table, frame, tool tip or other
// attribute of the page), lists nested within the cap, links only to allowed web addresses, the
// text within its caps, and the page's text in it: the same letters (at most 30 combining marks
// after each other character) as libxml2's tree gives, outside script, style and title, of the page
// as a plain reading of the HTML standard's tokenizer writes it, or the start of them when the
// page was cut.
//
// The input is the page as UTF-8.
#include "FuzzCheck.h"
#include "update/ChangePage.h"
#include "update/WebRequest.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

using namespace kx;

namespace {
void Quiet(void*, const char*, ...) {}
void QuietStructured(void*, xmlErrorPtr) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's text layout needs a GUI application; no screen is drawn on.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    xmlSetGenericErrorFunc(nullptr, Quiet);
    xmlSetStructuredErrorFunc(nullptr, QuietStructured);
    return 0;
}

namespace {

// Letters only: white space and the "|" that parts table cells (or stood in the page) left out,
// as the builder places both where the page's layout asks; paragraph and frame marks are line
// breaks. A zero width no-break space is left out too: it shows nothing, and QString::fromUtf8
// drops one that starts a piece of text, so whether a page's "&#xFEFF;" stays depends only on
// where the reader cut its text.
QString Letters(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator && c != QChar(0xFDD0) && c != QChar(0xFDD1) && c != '|' &&
            c != QChar(0xFEFF))
            out += c;
    return out;
}

// What the builder keeps of a page; script, style and title read raw are never written.
const std::set<QString> kKeptNames = {
    "script", "style",  "title",   "p",      "h1",      "h2",         "h3",     "h4",      "h5",     "h6",
    "pre",    "listing", "xmp",    "ul",     "ol",      "dir",        "menu",   "li",      "br",     "b",
    "strong", "i",      "em",      "u",      "code",    "tt",         "kbd",    "samp",    "a",      "tr",
    "td",     "th",     "html",    "body",   "div",     "blockquote", "center", "address", "section", "article",
    "header", "footer", "nav",     "aside",  "main",    "dl",         "dt",     "dd",      "form",   "fieldset",
    "figure", "figcaption", "hr",  "table",  "caption", "thead",      "tbody",  "tfoot",   "details", "summary",
    "legend", "noscript", "option"};

// A plain reading of the HTML standard's tokenizer, written as the page for libxml2: text (with
// "<", ">" and '"' as references, the page's own references as they stand, characters XML cannot
// hold as U+FFFD, a form feed as a space, U+FEFF left out), and the kept tags with no attribute but
// an "a" tag's first href. Comments, doctypes, instructions and bogus comments are left out.
class PlainPage {
public:
    explicit PlainPage(const QString& page) : u_(Ucs4(page)), n_(qsizetype(u_.size())) {}

    QString Write()
    {
        qsizetype i = 0;
        while (i < n_) {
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
                    out_ += "&lt;/";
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
        const auto units = s.toUcs4();
        return std::u32string(units.begin(), units.end());
    }

    static bool Letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool Space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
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

    void Text(char32_t c)
    {
        if (c == '<') out_ += "&lt;";
        else if (c == '>') out_ += "&gt;";
        else if (c == '"') out_ += "&quot;";
        else if (c == '\f') out_ += ' ';
        else if (c == 0xFEFF) return;
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                 (c >= 0xD800 && c <= 0xDFFF))
            out_ += QChar::ReplacementCharacter;
        else out_ += QString::fromUcs4(&c, 1);
    }

    // The tag whose name starts at i, its attributes read and the tag written when kept; then the
    // text of an element read raw. Where reading goes on.
    qsizetype Tag(qsizetype i, bool end)
    {
        QString name;
        // ASCII letters only are made lower case.
        for (; i < n_ && !EndsName(i); ++i) {
            const char32_t c = u_[i] == 0 ? char32_t(0xFFFD) : Lower(u_[i]);
            name += QString::fromUcs4(&c, 1);
        }
        bool hasHref = false;
        QString href;
        for (;;) {
            while (i < n_ && (Space(u_[i]) || u_[i] == '/')) ++i;
            if (i >= n_) return n_; // cut by the page's end: dropped
            if (u_[i] == '>') break;
            QString attribute(QChar(char16_t(Lower(u_[i] < 0x10000 ? u_[i] : 0xFFFD))));
            for (++i; i < n_ && !Space(u_[i]) && u_[i] != '/' && u_[i] != '>' && u_[i] != '='; ++i)
                attribute += QChar(char16_t(Lower(u_[i] < 0x10000 ? u_[i] : 0xFFFD)));
            while (i < n_ && Space(u_[i])) ++i;
            QString value;
            if (i < n_ && u_[i] == '=') {
                ++i;
                while (i < n_ && Space(u_[i])) ++i;
                if (i >= n_) return n_;
                if (u_[i] == '"' || u_[i] == '\'') {
                    const char32_t quote = u_[i];
                    for (++i; i < n_ && u_[i] != quote; ++i) value += QString::fromUcs4(&u_[i], 1);
                    if (i >= n_) return n_;
                    ++i;
                } else if (u_[i] != '>') {
                    for (; i < n_ && !Space(u_[i]) && u_[i] != '>'; ++i) value += QString::fromUcs4(&u_[i], 1);
                }
            }
            if (attribute == "href" && !hasHref) {
                hasHref = true;
                href = value;
            }
        }
        ++i; // the ">"
        const qsizetype colon = name.indexOf(':');
        const QString local = colon >= 0 ? name.mid(colon + 1) : name;
        const bool raw = colon < 0 && (name == "script" || name == "style" || name == "title" || name == "textarea");
        if (kKeptNames.count(local) && !raw) {
            out_ += end ? "</" : "<";
            out_ += colon >= 0 ? "x:" + local : local;
            if (!end && local == "a" && hasHref) {
                out_ += " href=\"";
                for (const char32_t c : href.toUcs4()) Text(c);
                out_ += '"';
            }
            out_ += '>';
        }
        if (end || !raw) return i;
        const qsizetype endTag = name == "script" ? ScriptEnd(i) : RawEnd(i, name);
        if (name == "textarea")
            for (qsizetype k = i; k < endTag; ++k) Text(u_[k]);
        return endTag < n_ ? Tag(endTag + 2, true) : n_;
    }

    bool EndTagOf(qsizetype i, const QString& name) const
    {
        return At(i, ("</" + name).toLatin1().constData(), true) && EndsName(i + 2 + name.size());
    }

    qsizetype RawEnd(qsizetype i, const QString& name) const
    {
        while (i < n_ && !EndTagOf(i, name)) ++i;
        return i;
    }

    // Script text: "<!--" escapes it, "-->" ends that; "<script" within the escape escapes it
    // twice, where "</script" goes back to the escape and does not end the script.
    qsizetype ScriptEnd(qsizetype i) const
    {
        enum { Plain, Escaped, Twice } mode = Plain;
        int dashes = 0;
        while (i < n_) {
            if (mode != Twice && EndTagOf(i, "script")) return i;
            const char32_t c = u_[i];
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
            } else if (mode == Twice && EndTagOf(i, "script")) {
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

// Left out as the builder leaves them out: U+FEFF, and combining marks past 30 in a row.
struct MarkCap {
    int marks = 0;
    bool Shown(char32_t c)
    {
        if (c == 0xFEFF) return false;
        if (!QChar::isMark(c)) {
            marks = 0;
            return true;
        }
        return ++marks <= 30;
    }
    QString Apply(const QString& s)
    {
        QString out;
        for (const char32_t c : s.toUcs4())
            if (Shown(c)) out += QString::fromUcs4(&c, 1);
        return out;
    }
};

// Walked without recursion: a page may nest tens of thousands of elements.
void TextOf(xmlNodePtr first, QString& out)
{
    const xmlNodePtr top = first ? first->parent : nullptr;
    for (xmlNodePtr n = first; n;) {
        bool descend = false;
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            out += QString::fromUtf8(reinterpret_cast<const char*>(n->content));
        } else if (n->type == XML_ELEMENT_NODE) {
            const char* name = reinterpret_cast<const char*>(n->name);
            descend = std::strcmp(name, "script") != 0 && std::strcmp(name, "style") != 0 &&
                      std::strcmp(name, "title") != 0 && n->children;
        }
        if (descend) {
            n = n->children;
            continue;
        }
        while (n && !n->next) n = n->parent == top ? nullptr : n->parent;
        if (n) n = n->next;
    }
}

// How much of the page the tree is built for: all of it, or (for a page the builder cut) until it
// holds as many letters as the builder showed.
struct TreeReading {
    qsizetype lettersWanted = -1; // all
    qsizetype letters = 0;
    MarkCap cap;
};

// Marks an element inside a script, style or title (the reader may put elements there), whose text
// the tree's letters leave out.
char kHidden;

bool Hidden(xmlNodePtr node)
{
    if (!node || node->type != XML_ELEMENT_NODE) return false;
    const char* name = reinterpret_cast<const char*>(node->name);
    return node->_private == &kHidden || std::strcmp(name, "script") == 0 || std::strcmp(name, "style") == 0 ||
           std::strcmp(name, "title") == 0;
}

void CountText(htmlParserCtxtPtr ctxt, const xmlChar* ch, int len)
{
    auto* reading = static_cast<TreeReading*>(ctxt->_private);
    if (reading->lettersWanted < 0 || !ctxt->node || Hidden(ctxt->node)) return;
    reading->letters += Letters(reading->cap.Apply(QString::fromUtf8(reinterpret_cast<const char*>(ch), len))).size();
    if (reading->letters >= reading->lettersWanted) xmlStopParser(ctxt);
}

void OnTreeText(void* ctx, const xmlChar* ch, int len)
{
    xmlSAX2Characters(ctx, ch, len);
    CountText(static_cast<htmlParserCtxtPtr>(ctx), ch, len);
}

void OnTreeCData(void* ctx, const xmlChar* ch, int len)
{
    xmlSAX2CDataBlock(ctx, ch, len);
    CountText(static_cast<htmlParserCtxtPtr>(ctx), ch, len);
}

// Attributes hold no text, and libxml2 appends each to the end of its element's list: a tag of
// 100,000 attributes would take the tree minutes.
void OnTreeStart(void* ctx, const xmlChar* name, const xmlChar**)
{
    xmlSAX2StartElement(ctx, name, nullptr);
    const xmlNodePtr node = static_cast<htmlParserCtxtPtr>(ctx)->node;
    if (node && Hidden(node->parent)) node->_private = &kHidden;
}

// The page's text as libxml2's own tree of the plainly written page holds it. The tree drops text that comes before any
// element when the reader does not take it for a paragraph (a "<" that starts no tag), so the page
// goes inside an html element, which the reader implies first anyway (a body would not be: text
// at its top would then miss the paragraph it implies, and the page's structure change). Without
// XML_PARSE_HUGE the tree stops at 256 levels, where the program's reader goes on. lettersWanted:
// the tree is built only until it holds that many letters (its text so far is the start of the
// whole page's), so that the stray tags past a cut are not read at the tree's own cost.
QString TreeText(const QString& page, qsizetype lettersWanted)
{
    const QByteArray utf8 = "<html>" + PlainPage(page).Write().toUtf8();
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    if (!ctxt) return {};
    TreeReading reading;
    reading.lettersWanted = lettersWanted;
    ctxt->_private = &reading;
    ctxt->sax->startElement = OnTreeStart;
    ctxt->sax->characters = OnTreeText;
    ctxt->sax->cdataBlock = OnTreeCData;
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_IGNORE_ENC | XML_PARSE_HUGE);
    if (lettersWanted != 0) htmlParseDocument(ctxt);
    htmlDocPtr tree = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    htmlFreeParserCtxt(ctxt);
    QString text;
    if (tree) {
        TextOf(tree->children, text);
        xmlFreeDoc(tree);
    }
    return text;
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
    const QString expected = Letters(MarkCap().Apply(TreeText(page, cut ? got.size() : -1)));
    const bool same = cut ? expected.startsWith(got) : got == expected;
    if (!same)
        std::fprintf(stderr, "shown:    %s\nthe page: %s\n", got.toUtf8().constData(), expected.toUtf8().constData());
    KX_FUZZ_CHECK(same);
    return 0;
}
