#include "update/ChangePage.h"

#include "update/WebRequest.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextOption>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace kx {

namespace {

enum class Kind {
    Other,     // its text only
    Skip,      // neither it nor its text (script, style)
    Block,     // its text on lines of their own
    Paragraph, // the same, with a little room below
    Heading,
    Pre,
    List,
    OrderedList,
    Item,
    Break,
    Bold,
    Italic,
    Underline,
    Code,
    Link,
    Row,
    Cell,
};

struct Tag {
    std::string_view name;
    Kind kind;
};

// libxml2 gives HTML names in lower case.
constexpr Tag kTags[] = {
    {"script", Kind::Skip},     {"style", Kind::Skip},

    {"p", Kind::Paragraph},     {"h1", Kind::Heading},      {"h2", Kind::Heading},    {"h3", Kind::Heading},
    {"h4", Kind::Heading},      {"h5", Kind::Heading},      {"h6", Kind::Heading},    {"pre", Kind::Pre},
    {"listing", Kind::Pre},     {"xmp", Kind::Pre},         {"ul", Kind::List},       {"ol", Kind::OrderedList},
    {"dir", Kind::List},        {"menu", Kind::List},       {"li", Kind::Item},       {"br", Kind::Break},
    {"b", Kind::Bold},          {"strong", Kind::Bold},     {"i", Kind::Italic},      {"em", Kind::Italic},
    {"u", Kind::Underline},     {"code", Kind::Code},       {"tt", Kind::Code},       {"kbd", Kind::Code},
    {"samp", Kind::Code},       {"a", Kind::Link},          {"tr", Kind::Row},        {"td", Kind::Cell},
    {"th", Kind::Cell},

    // Elements that stand on lines of their own, shown as their text only.
    {"html", Kind::Block},      {"body", Kind::Block},      {"div", Kind::Block},     {"blockquote", Kind::Block},
    {"center", Kind::Block},    {"address", Kind::Block},   {"section", Kind::Block}, {"article", Kind::Block},
    {"header", Kind::Block},    {"footer", Kind::Block},    {"nav", Kind::Block},     {"aside", Kind::Block},
    {"main", Kind::Block},      {"dl", Kind::Block},        {"dt", Kind::Block},      {"dd", Kind::Block},
    {"form", Kind::Block},      {"fieldset", Kind::Block},  {"figure", Kind::Block},  {"figcaption", Kind::Block},
    {"hr", Kind::Block},        {"table", Kind::Block},     {"caption", Kind::Block}, {"thead", Kind::Block},
    {"tbody", Kind::Block},     {"tfoot", Kind::Block},     {"details", Kind::Block}, {"summary", Kind::Block},
    {"legend", Kind::Block},    {"noscript", Kind::Block},  {"title", Kind::Block},   {"option", Kind::Block},
};

Kind KindOf(const xmlChar* name)
{
    std::string_view n(reinterpret_cast<const char*>(name));
    // A name with a prefix ("x:script") is its local part, as libxml2's own tree names it.
    if (const auto colon = n.find(':'); colon != std::string_view::npos && colon > 0) n.remove_prefix(colon + 1);
    for (const Tag& t : kTags)
        if (t.name == n) return t.kind;
    return Kind::Other;
}

// What the reader may spend walking its stack for stray tags (see Builder::Complaint): about a
// tenth of a second.
constexpr qint64 kComplaintWork = 64 * 1000 * 1000;

// h1 to h6, prefixed or not.
int HeadingLevel(const xmlChar* name)
{
    const std::string_view n(reinterpret_cast<const char*>(name));
    return n.back() - '0';
}

bool IsHtmlSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Builds the document from the reader's events. Inline formats are counts, not stacks, so their
// nesting costs nothing; lists keep one entry per level up to the cap.
class Builder {
public:
    Builder(QTextDocument& doc, xmlParserCtxtPtr ctxt) : cursor_(&doc), ctxt_(ctxt) {}

    void Start(const xmlChar* name, const xmlChar** atts)
    {
        if (cut_) return;
        const Kind kind = KindOf(name);
        if (ChangesFormat(kind)) EndRun();
        if (skip_ > 0 || kind == Kind::Skip) {
            // Nothing inside script or style is page text, not even what reads as elements there
            // (a prefixed "x:script" is not read raw). The reader ends every element it starts, so
            // counting both ways finds the script's end.
            ++skip_;
            return;
        }
        switch (kind) {
        case Kind::Other:
        case Kind::Skip: break;
        case Kind::Block: NewBlock(); break;
        case Kind::Paragraph:
            NewBlock();
            ++paragraph_;
            break;
        case Kind::Heading:
            NewBlock();
            if (heading_ == 0) heading_ = HeadingLevel(name);
            ++headingDepth_;
            break;
        case Kind::Pre:
            NewBlock();
            if (pre_++ == 0) preStart_ = true;
            break;
        case Kind::List:
        case Kind::OrderedList:
            NewBlock();
            if (++listNesting_ <= kPageListDepthCap) levels_.push_back({nullptr, kind == Kind::OrderedList});
            break;
        case Kind::Item:
            NewBlock();
            itemPending_ = true;
            break;
        case Kind::Break: Break(); break;
        case Kind::Bold: ++bold_; break;
        case Kind::Italic: ++italic_; break;
        case Kind::Underline: ++underline_; break;
        case Kind::Code: ++code_; break;
        case Kind::Link: links_.push_back(LinkAddress(atts)); break;
        case Kind::Row:
            NewBlock();
            cellInRow_ = false;
            break;
        case Kind::Cell:
            if (cellInRow_) separatorPending_ = true;
            cellInRow_ = true;
            break;
        }
    }

    void End(const xmlChar* name)
    {
        if (cut_) return;
        const Kind kind = KindOf(name);
        if (ChangesFormat(kind)) EndRun();
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (kind) {
        case Kind::Other:
        case Kind::Skip:
        case Kind::Break:
        case Kind::Cell: break;
        case Kind::Block:
        case Kind::Item:
        case Kind::Row: NewBlock(); break;
        case Kind::Paragraph:
            NewBlock();
            Leave(paragraph_);
            break;
        case Kind::Heading:
            NewBlock();
            if (headingDepth_ > 0 && --headingDepth_ == 0) heading_ = 0;
            break;
        case Kind::Pre:
            NewBlock();
            Leave(pre_);
            preStart_ = false;
            break;
        case Kind::List:
        case Kind::OrderedList:
            NewBlock();
            if (listNesting_ > 0) {
                if (listNesting_ <= kPageListDepthCap) levels_.pop_back();
                --listNesting_;
            }
            break;
        case Kind::Bold: Leave(bold_); break;
        case Kind::Italic: Leave(italic_); break;
        case Kind::Underline: Leave(underline_); break;
        case Kind::Code: Leave(code_); break;
        case Kind::Link:
            if (!links_.empty()) links_.pop_back();
            break;
        }
    }

    void Text(const xmlChar* text, int len)
    {
        if (cut_ || skip_ > 0 || len <= 0) return;
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(text), len);
        for (QChar c : s) {
            if (pre_ > 0) {
                // HTML drops the line break that directly follows <pre>.
                if (preStart_) {
                    preStart_ = false;
                    if (c == '\n') continue;
                }
                if (c == '\r') continue;
                if (c == '\n') {
                    if (!Put(QChar::LineSeparator)) return;
                    continue;
                }
                if (!Put(c)) return;
                continue;
            }
            if (IsHtmlSpace(c)) {
                // Runs of white space are one space, and none at the start or end of a line.
                if (!spaceRedundant_) spacePending_ = true;
                continue;
            }
            if (!Put(c)) return;
        }
    }

    // Ends the document: the text still held, and the line saying the page was cut.
    void Finish()
    {
        Flush();
        if (!cut_) return;
        QTextCharFormat italic;
        italic.setFontItalic(true);
        if (blocks_ == 0) cursor_.setBlockFormat(QTextBlockFormat());
        else cursor_.insertBlock(QTextBlockFormat(), italic);
        cursor_.insertText(PageCutText(), italic);
    }

    bool Cut() const { return cut_; }

    // The reader keeps its own stack of open elements and, for each end tag that matches none of
    // them (and a few misplaced start tags), walks all of it before saying so: under 60,000 open
    // elements a page of such tags would take it minutes. Each of those complaints is charged the
    // stack's depth, and the reading stops once the charge passes what a page of some hundreds of
    // thousands of stray tags at an ordinary depth costs (well under a second).
    void Complaint()
    {
        work_ += std::max(ctxt_->nameNr, 1);
        if (work_ > kComplaintWork && !cut_) {
            Flush();
            Stop();
        }
    }

private:
    struct Level {
        QTextList* list;
        bool ordered;
    };

    // One element fewer open; a stray end tag leaves the count at zero.
    static void Leave(int& open)
    {
        if (open > 0) --open;
    }

    static bool ChangesFormat(Kind kind)
    {
        switch (kind) {
        case Kind::Heading:
        case Kind::Pre:
        case Kind::Bold:
        case Kind::Italic:
        case Kind::Underline:
        case Kind::Code:
        case Kind::Link: return true;
        default: return false;
        }
    }

    // The address a link goes to, when it is one the user's browser may open.
    static QString LinkAddress(const xmlChar** atts)
    {
        for (const xmlChar** a = atts; a && a[0]; a += 2) {
            if (std::strcmp(reinterpret_cast<const char*>(a[0]), "href") != 0 || !a[1]) continue;
            const QUrl url(QString::fromUtf8(reinterpret_cast<const char*>(a[1])).trimmed(), QUrl::StrictMode);
            return WebRequest::IsAllowedUrl(url) ? url.toString(QUrl::FullyEncoded) : QString();
        }
        return QString();
    }

    void NewBlock()
    {
        blockPending_ = true;
        separatorPending_ = false;
        spacePending_ = false;
    }

    void Break()
    {
        spacePending_ = false;
        Put(QChar::LineSeparator);
    }

    // Adds one character of text, opening its block first when one is due; false once the page is
    // cut.
    bool Put(QChar c)
    {
        if (blockPending_ || blocks_ == 0) {
            if (!OpenBlock()) return false;
        } else if (!PayOwed()) {
            return false;
        }
        separatorPending_ = false;
        spacePending_ = false;
        if (!Append(QString(c))) return false;
        spaceRedundant_ = c == QChar::LineSeparator || IsHtmlSpace(c);
        return true;
    }

    bool Append(const QString& s)
    {
        if (chars_ + s.size() > kPageTextCap) return Stop();
        chars_ += int(s.size());
        pending_ += s;
        return true;
    }

    bool Stop()
    {
        cut_ = true;
        xmlStopParser(ctxt_);
        return false;
    }

    bool OpenBlock()
    {
        if (blocks_ >= kPageBlockCap) return Stop();
        Flush();
        QTextBlockFormat block;
        if (heading_ > 0) {
            block.setHeadingLevel(heading_);
            block.setTopMargin(6);
            block.setBottomMargin(6);
        } else if (paragraph_ > 0 && !itemPending_) {
            block.setBottomMargin(6);
        }
        const bool item = itemPending_ && !levels_.empty();
        if (!item && !levels_.empty()) block.setIndent(int(levels_.size()));
        if (blocks_ == 0) cursor_.setBlockFormat(block);
        else cursor_.insertBlock(block);
        ++blocks_;
        if (item) {
            Level& level = levels_.back();
            if (level.list) {
                level.list->add(cursor_.block());
            } else {
                QTextListFormat list;
                const int depth = int(levels_.size());
                list.setIndent(depth);
                if (level.ordered) list.setStyle(QTextListFormat::ListDecimal);
                else
                    list.setStyle(depth % 3 == 1   ? QTextListFormat::ListDisc
                                  : depth % 3 == 2 ? QTextListFormat::ListCircle
                                                   : QTextListFormat::ListSquare);
                level.list = cursor_.createList(list);
            }
        }
        itemPending_ = false;
        blockPending_ = false;
        spaceRedundant_ = true;
        return true;
    }

    QTextCharFormat Format() const
    {
        QTextCharFormat f;
        if (bold_ > 0 || heading_ > 0) f.setFontWeight(QFont::Bold);
        if (italic_ > 0) f.setFontItalic(true);
        if (underline_ > 0) f.setFontUnderline(true);
        if (code_ > 0 || pre_ > 0) {
            f.setFontFamilies({QStringLiteral("monospace")});
            f.setFontFixedPitch(true);
        }
        // As Qt sizes headings: h1 the largest, h4 the text's own size.
        if (heading_ > 0) f.setProperty(QTextFormat::FontSizeAdjustment, 4 - heading_);
        if (!links_.empty() && !links_.back().isEmpty()) {
            f.setAnchor(true);
            f.setAnchorHref(links_.back());
            f.setFontUnderline(true);
            f.setForeground(QGuiApplication::palette().link());
        }
        return f;
    }

    // Ends the run of text in the format so far; a space or separator owed to it goes with it, so
    // that a link or underline starts at its first letter.
    void EndRun()
    {
        if (!blockPending_ && blocks_ > 0 && skip_ == 0 && !PayOwed()) return;
        Flush();
    }

    // The cell separator or space that the text so far is owed.
    bool PayOwed()
    {
        const QString owed = separatorPending_ ? QStringLiteral(" | ") : spacePending_ ? QStringLiteral(" ") : QString();
        separatorPending_ = false;
        spacePending_ = false;
        if (owed.isEmpty()) return true;
        spaceRedundant_ = true;
        return Append(owed);
    }

    // Text waits until its format may change, so that a page of many small pieces costs one
    // insertion per run.
    void Flush()
    {
        if (pending_.isEmpty()) return;
        cursor_.insertText(pending_, Format());
        pending_.clear();
    }

    QTextCursor cursor_;
    xmlParserCtxtPtr ctxt_;
    QString pending_;
    int chars_ = 0;
    int blocks_ = 0;
    bool cut_ = false;
    bool blockPending_ = true;
    // At the start of a line or after a space: another space would add nothing.
    bool spaceRedundant_ = true;
    bool spacePending_ = false;
    bool separatorPending_ = false;
    bool cellInRow_ = false;
    bool itemPending_ = false;
    bool preStart_ = false;
    int skip_ = 0;
    int paragraph_ = 0;
    int heading_ = 0;
    int headingDepth_ = 0;
    int pre_ = 0;
    int bold_ = 0;
    int italic_ = 0;
    int underline_ = 0;
    int code_ = 0;
    int listNesting_ = 0;
    qint64 work_ = 0;
    std::vector<Level> levels_;
    // The address of each open link, empty for one that is shown as plain text.
    std::vector<QString> links_;
};

Builder& Of(void* ctx) { return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) { Of(ctx).Start(name, atts); }
void OnEnd(void* ctx, const xmlChar* name) { Of(ctx).End(name); }
void OnText(void* ctx, const xmlChar* text, int len) { Of(ctx).Text(text, len); }
// The reader's complaints about the page are of no use to the user: the page is shown as well as
// it reads. They are only counted (the structured handler takes every one of them).
void Quiet(void*, const char*, ...) {}
void OnComplaint(void* ctx, xmlErrorPtr) { Of(ctx).Complaint(); }

// The page as UTF-8 the reader takes whole: a NUL would end it and characters XML cannot hold
// (other control characters, U+FFFE, U+FFFF, a lone surrogate) stop it, so all read as U+FFFD; a
// form feed is white space; a zero width no-break space is left out.
QByteArray ReadableUtf8(const QString& page)
{
    QString s = page;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c == '\f') {
            s[i] = u' ';
        } else if (c == 0xFEFF) {
            // Invisible, and libxml2 reads it differently by the way it is given the page (it may
            // take the letter after it along): gone.
            s.remove(i--, 1);
        } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF ||
                   QChar::isSurrogate(c)) {
            s[i] = QChar::ReplacementCharacter;
        }
    }
    return s.toUtf8();
}

} // namespace

QString PageCutText() { return QStringLiteral("The rest of the page is not shown: it is too long."); }

bool BuildChangePage(QTextDocument& doc, const QString& page)
{
    doc.clear();
    doc.setUndoRedoEnabled(false);
    QTextOption wrap = doc.defaultTextOption();
    // A word wider than the view breaks rather than widening the page.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);

    const QByteArray utf8 = ReadableUtf8(page);
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(utf8.constData(), int(utf8.size()));
    if (!ctxt) return false;
    Builder builder(doc, ctxt);
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElement = OnStart;
    sax.endElement = OnEnd;
    sax.characters = OnText;
    sax.ignorableWhitespace = OnText;
    sax.cdataBlock = OnText;
    sax.warning = Quiet;
    sax.error = Quiet;
    sax.fatalError = Quiet;
    sax.serror = OnComplaint;
    *ctxt->sax = sax;
    ctxt->_private = &builder;
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_IGNORE_ENC);
    htmlParseDocument(ctxt);
    // No tree was built (the handler has no document events), so nothing else is left to free.
    htmlFreeParserCtxt(ctxt);
    builder.Finish();
    return builder.Cut();
}

} // namespace kx
