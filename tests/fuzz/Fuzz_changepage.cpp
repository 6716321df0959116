// The update service's change page as the program builds it: whatever the page holds, the
// document has only the formats the builder sets (no picture, table, frame, tool tip or other
// attribute of the page), lists nested within the cap, links only to web pages, the text within
// its caps, and the page's text in it: the same letters as libxml2's tree of the page gives
// outside script, style and title, or the start of them when the page was cut.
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

// The page as the reader is given it: characters XML cannot hold read as U+FFFD, a zero width
// no-break space left out.
QByteArray Readable(const QString& page)
{
    QString s;
    for (const char32_t c : page.toUcs4()) {
        if (c == '\f') s += ' ';
        else if (c == 0xFEFF) continue;
        else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                 (c >= 0xD800 && c <= 0xDFFF))
            s += QChar::ReplacementCharacter;
        else s += QString::fromUcs4(&c, 1);
    }
    return s.toUtf8();
}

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
    reading->letters += Letters(QString::fromUtf8(reinterpret_cast<const char*>(ch), len)).size();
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

// The page's text as libxml2's own tree of it holds it. The tree drops text that comes before any
// element when the reader does not take it for a paragraph (a "<" that starts no tag), so the page
// goes inside an html element, which the reader implies first anyway (a body would not be: text
// at its top would then miss the paragraph it implies, and the page's structure change). Without
// XML_PARSE_HUGE the tree stops at 256 levels, where the program's reader goes on. lettersWanted:
// the tree is built only until it holds that many letters (its text so far is the start of the
// whole page's), so that the stray tags past a cut are not read at the tree's own cost.
QString TreeText(const QString& page, qsizetype lettersWanted)
{
    const QByteArray utf8 = "<html>" + Readable(page);
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    if (!ctxt) return {};
    TreeReading reading{lettersWanted};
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
    const QString expected = Letters(TreeText(page, cut ? got.size() : -1));
    const bool same = cut ? expected.startsWith(got) : got == expected;
    if (!same)
        std::fprintf(stderr, "shown:    %s\nthe page: %s\n", got.toUtf8().constData(), expected.toUtf8().constData());
    KX_FUZZ_CHECK(same);
    return 0;
}
