#include "update/ChangePage.h"

#include "update/GraphemeBreaks.h"
#include "update/PageTokens.h"
#include "update/WebRequest.h"

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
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
#include <unordered_map>
#include <vector>

namespace kx {

namespace {

enum class Kind {
    Other,     // its text only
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
    Table,
    Row,
    Cell,
};

struct Tag {
    std::string_view name;
    Kind kind;
};

// libxml2 gives HTML names in lower case. The page written for it has none but these (html and
// body are implied by it; the page's own ones stand on no line of their own in a browser).
constexpr Tag kTags[] = {
    {"p", Kind::Paragraph},     {"h1", Kind::Heading},      {"h2", Kind::Heading},    {"h3", Kind::Heading},
    {"h4", Kind::Heading},      {"h5", Kind::Heading},      {"h6", Kind::Heading},    {"pre", Kind::Pre},
    {"listing", Kind::Pre},     {"xmp", Kind::Pre},         {"ul", Kind::List},       {"ol", Kind::OrderedList},
    {"dir", Kind::List},        {"menu", Kind::List},       {"li", Kind::Item},       {"br", Kind::Break},
    {"b", Kind::Bold},          {"strong", Kind::Bold},     {"i", Kind::Italic},      {"em", Kind::Italic},
    {"u", Kind::Underline},     {"code", Kind::Code},       {"tt", Kind::Code},       {"kbd", Kind::Code},
    {"samp", Kind::Code},       {"a", Kind::Link},          {"tr", Kind::Row},        {"td", Kind::Cell},
    {"th", Kind::Cell},

    // Elements that stand on lines of their own, shown as their text only.
    {"div", Kind::Block},     {"blockquote", Kind::Block},
    {"center", Kind::Block},    {"address", Kind::Block},   {"section", Kind::Block}, {"article", Kind::Block},
    {"header", Kind::Block},    {"footer", Kind::Block},    {"nav", Kind::Block},     {"aside", Kind::Block},
    {"main", Kind::Block},      {"dl", Kind::Block},        {"dt", Kind::Block},      {"dd", Kind::Block},
    {"form", Kind::Block},      {"fieldset", Kind::Block},  {"figure", Kind::Block},  {"figcaption", Kind::Block},
    {"hr", Kind::Block},        {"table", Kind::Table},     {"caption", Kind::Block}, {"thead", Kind::Block},
    {"tbody", Kind::Block},     {"tfoot", Kind::Block},     {"details", Kind::Block}, {"summary", Kind::Block},
    {"legend", Kind::Block},    {"noscript", Kind::Block},  {"option", Kind::Block},
};

Kind KindOfLocal(std::string_view n)
{
    for (const Tag& t : kTags)
        if (t.name == n) return t.kind;
    return Kind::Other;
}

Kind KindOf(const xmlChar* name) { return KindOfLocal(reinterpret_cast<const char*>(name)); }

// The page libxml2 reads has the tags the builder uses and no others.
bool Kept(std::string_view name) { return KindOfLocal(name) != Kind::Other; }

// h1 to h6.
int HeadingLevel(const xmlChar* name)
{
    const std::string_view n(reinterpret_cast<const char*>(name));
    return n.back() - '0';
}

bool IsHtmlSpace(QChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Qt measures all the rest of a word again for each line it breaks the word across, and a change
// of format within the word costs it much more than a letter: a page with a word of more letters
// or formats than these breaks its lines anywhere.
constexpr int kWordChars = 2000;
constexpr int kWordRuns = 64;

// Characters shown of one grapheme cluster at most, its first included: a letter and 30 marks,
// the stream-safe limit of Unicode's normalization.
constexpr int kClusterChars = 31;

// Items of one list in the document (see Builder::OpenBlock).
constexpr int kListItems = 500;

// Builds the document from the reader's events. Inline formats are counts, not stacks, so their
// nesting costs nothing; lists keep one entry per level up to the cap.
class Builder {
public:
    // The whole page is one edit: outside one, Qt places the cursor after each run of text by
    // laying out its block so far, which costs the square of a block's runs.
    Builder(QTextDocument& doc, xmlParserCtxtPtr ctxt) : cursor_(&doc), ctxt_(ctxt) { cursor_.beginEditBlock(); }

    void Start(const xmlChar* name, const xmlChar** atts)
    {
        if (cut_) return;
        const Kind kind = NameOf(name);
        if (ChangesFormat(kind)) EndRun();
        switch (kind) {
        case Kind::Other: break;
        case Kind::Block: Blockish(); break;
        case Kind::Paragraph:
            Blockish();
            ++paragraph_;
            break;
        case Kind::Heading:
            Blockish();
            if (heading_ == 0) heading_ = HeadingLevel(name);
            ++headingDepth_;
            break;
        case Kind::Pre:
            Blockish();
            if (pre_++ == 0) preStart_ = true;
            break;
        case Kind::List:
        case Kind::OrderedList:
            Blockish();
            // A list in a cell is a run of text on its row.
            if (cells_ > 0) ++cellLists_;
            else if (++listNesting_ <= kPageListDepthCap) levels_.push_back({nullptr, kind == Kind::OrderedList, 0, 0});
            break;
        case Kind::Item:
            Blockish();
            if (cells_ == 0) itemPending_ = true;
            break;
        case Kind::Break: Break(); break;
        case Kind::Bold: ++bold_; break;
        case Kind::Italic: ++italic_; break;
        case Kind::Underline: ++underline_; break;
        case Kind::Code: ++code_; break;
        case Kind::Link: links_.push_back(LinkAddress(atts)); break;
        case Kind::Table:
            // Nothing of a table's rows carries over to another table; one in a cell gives its
            // row back when it ends.
            Blockish();
            tables_.push_back(cellInRow_);
            cellInRow_ = false;
            break;
        case Kind::Row:
            Blockish();
            cellInRow_ = false;
            break;
        case Kind::Cell:
            // An empty cell keeps its place: each cell after the row's first owes a separator.
            if (cellInRow_) ++separatorsOwed_;
            cellInRow_ = true;
            ++cells_;
            break;
        }
    }

    void End(const xmlChar* name)
    {
        if (cut_) return;
        const Kind kind = NameOf(name);
        if (ChangesFormat(kind)) EndRun();
        switch (kind) {
        case Kind::Other:
        case Kind::Break: break;
        case Kind::Table:
            Blockish();
            if (!tables_.empty()) {
                cellInRow_ = tables_.back();
                tables_.pop_back();
            }
            break;
        case Kind::Cell: Leave(cells_); break;
        case Kind::Row:
            // Empty cells at the row's end keep their places too.
            if (separatorsOwed_ > 0 && cells_ == 0 && !PayTrailing()) return;
            Blockish();
            break;
        case Kind::Block:
        case Kind::Item: Blockish(); break;
        case Kind::Paragraph:
            Blockish();
            Leave(paragraph_);
            break;
        case Kind::Heading:
            Blockish();
            if (headingDepth_ > 0 && --headingDepth_ == 0) heading_ = 0;
            break;
        case Kind::Pre:
            Blockish();
            Leave(pre_);
            preStart_ = false;
            break;
        case Kind::List:
        case Kind::OrderedList:
            Blockish();
            if (cellLists_ > 0) {
                --cellLists_;
            } else if (listNesting_ > 0) {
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
        if (cut_ || len <= 0) return;
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(text), len);
        for (qsizetype i = 0; i < s.size(); ++i) {
            QChar c = s[i];
            // Shows nothing (none reaches here: the writer leaves them out).
            if (c == QChar(0xFEFF)) continue;
            // Qt lays out a grapheme cluster (a letter and its marks, a syllable of jamo, an emoji
            // sequence) as one piece, whose cost grows faster than its length: past 31
            // characters the rest of one is left out.
            const bool pair = c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
            const auto verdict = cluster_.Next(pair ? QChar::surrogateToUcs4(c, s[i + 1]) : c.unicode());
            if (verdict == GraphemeCap::Verdict::Drop) {
                if (pair) ++i;
                continue;
            }
            if (verdict == GraphemeCap::Verdict::KeepAfterBreak && !Put(QChar(0x200B))) return;
            if (pair) {
                if (!Put(c)) return;
                c = s[++i];
            }
            // HTML drops the line break that directly follows <pre>.
            if (pre_ > 0 && preStart_) {
                preStart_ = false;
                if (c == '\n') continue;
            }
            // Qt would start a block or frame at each of these, past the cap on blocks.
            if (c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1)) {
                if (!Break()) return;
                continue;
            }
            if (pre_ > 0) {
                if (c == '\r') continue;
                if (c == '\n') {
                    if (!Break()) return;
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
        if (cut_) {
            QTextCharFormat italic;
            italic.setFontItalic(true);
            if (blocks_ == 0) cursor_.setBlockFormat(QTextBlockFormat());
            else cursor_.insertBlock(QTextBlockFormat(), italic);
            cursor_.insertText(PageCutText(), italic);
        }
        if (longWord_) {
            QTextDocument& doc = *cursor_.document();
            QTextOption wrap = doc.defaultTextOption();
            wrap.setWrapMode(QTextOption::WrapAnywhere);
            doc.setDefaultTextOption(wrap);
        }
        cursor_.endEditBlock();
    }

    bool Cut() const { return cut_; }

private:
    struct Level {
        QTextList* list;
        bool ordered;
        int items;  // in its list
        int number; // of the level, in every list it went on in
    };

    // The reader gives each name as one string it keeps for the whole page, so its kind is looked
    // up once.
    Kind NameOf(const xmlChar* name)
    {
        auto [it, added] = names_.try_emplace(name);
        if (added) it->second = KindOf(name);
        return it->second;
    }

    struct CachedFormat {
        int key;
        int link;
        QTextCharFormat format;
        // The format is the document's own copy (see Flush).
        bool stored = false;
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

    // The link's address, once per link, when it is one the user's browser may open: its index
    // in addresses_, or -1 for a link shown as plain text. Each piece of the link's text refers to
    // it by that index, so that its length costs nothing per piece.
    int LinkAddress(const xmlChar** atts)
    {
        for (const xmlChar** a = atts; a && a[0]; a += 2) {
            if (std::strcmp(reinterpret_cast<const char*>(a[0]), "href") != 0 || !a[1]) continue;
            const QUrl url(QString::fromUtf8(reinterpret_cast<const char*>(a[1])).trimmed(), QUrl::StrictMode);
            if (!WebRequest::IsAllowedUrl(url)) return -1;
            const QString address = url.toString(QUrl::FullyEncoded);
            // Encoding may make the address longer than the writer let through.
            if (address.size() > kLongestAddress) return -1;
            addresses_.push_back(address);
            return int(addresses_.size()) - 1;
        }
        return -1;
    }

    void NewBlock()
    {
        blockPending_ = true;
        separatorsOwed_ = 0;
        spacePending_ = false;
        spaceRedundant_ = true;
    }

    // An element that stands on lines of its own, except in a table's cell: there it is parted from
    // the rest of the row by a space, so that the row stays one line. A line break still owed (one
    // just before </pre>) ends no line.
    void Blockish()
    {
        breakOwed_ = false;
        if (cells_ == 0) NewBlock();
        else if (!spaceRedundant_) spacePending_ = true;
    }

    // A line break; in preformatted text it waits for the text after it.
    bool Break()
    {
        spacePending_ = false;
        if (pre_ == 0) return Put(QChar::LineSeparator);
        if (breakOwed_) {
            breakOwed_ = false;
            if (!Put(QChar::LineSeparator)) return false;
        }
        breakOwed_ = true;
        return true;
    }

    // Adds one character of text, opening its block first when one is due; false once the page is
    // cut.
    bool Put(QChar c)
    {
        if ((blockPending_ || blocks_ == 0) && !OpenBlock()) return false;
        if (breakOwed_) {
            breakOwed_ = false;
            const QChar lineSeparator = QChar::LineSeparator;
            if (!Append(QStringView(&lineSeparator, 1))) return false;
        }
        if (!PayOwed()) return false;
        if (c != QChar::LineSeparator && !IsHtmlSpace(c) && wordChars_ > 0 && pending_.isEmpty()) ++wordRuns_;
        if (!Append(QStringView(&c, 1))) return false;
        spaceRedundant_ = c == QChar::LineSeparator || IsHtmlSpace(c);
        return true;
    }

    bool Append(QStringView s)
    {
        if (chars_ + s.size() > kPageTextCap) return Stop();
        // Qt spends a few microseconds laying out each line, however short.
        if (s.contains(QChar::LineSeparator) && (breaks_ += int(s.count(QChar::LineSeparator))) > kPageBreakCap)
            return Stop();
        // Each run costs Qt far more than a letter, in the document and in its layout.
        if (pending_.isEmpty() && ++runs_ > kPageRunCap) return Stop();
        chars_ += int(s.size());
        pending_ += s;
        blockEmpty_ = false;
        afterSeparator_ = false;
        for (const QChar c : s) {
            if (c == QChar::LineSeparator || IsHtmlSpace(c)) wordChars_ = wordRuns_ = 0;
            else ++wordChars_;
        }
        if (wordChars_ > kWordChars || wordRuns_ > kWordRuns) longWord_ = true;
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
        // The block's own character format is plain: Qt draws a list's marker in it, and would
        // otherwise take the format of the text before (a heading's size, a link's colour).
        if (blocks_ == 0) cursor_.setBlockFormat(block);
        else cursor_.insertBlock(block, QTextCharFormat());
        ++blocks_;
        if (item) {
            Level& level = levels_.back();
            ++level.number;
            // Qt marks every item of a list changed each time it adds one: a long list goes on as
            // another list of the same kind.
            if (level.list && level.items < kListItems) {
                level.list->add(cursor_.block());
                ++level.items;
            } else if (level.list && level.ordered) {
                // Qt numbers every list from 1, so a numbered list goes on with its numbers as text.
                if (!NumberAsText(level.number, int(levels_.size()))) return false;
            } else {
                level.items = 1;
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
        blockEmpty_ = true;
        wordChars_ = wordRuns_ = 0;
        spaceRedundant_ = true;
        return true;
    }

    // Starts the item numbered as text, at the indent of its list's items.
    bool NumberAsText(int number, int depth)
    {
        QTextBlockFormat block = cursor_.blockFormat();
        block.setIndent(depth);
        cursor_.setBlockFormat(block);
        const QString text = QString::number(number) + QStringLiteral(". ");
        if (chars_ + text.size() > kPageTextCap || ++runs_ > kPageRunCap) return Stop();
        chars_ += int(text.size());
        QTextCharFormat plain;
        plain.setProperty(kItemNumberProperty, true);
        cursor_.insertText(text, plain);
        return true;
    }

    // The format of the text so far, made once for the few formats used last.
    CachedFormat& CurrentFormat()
    {
        const int key = (bold_ > 0) | (italic_ > 0) << 1 | (underline_ > 0) << 2 | (code_ > 0 || pre_ > 0) << 3 |
                        heading_ << 4;
        const int link = links_.empty() ? -1 : links_.back();
        for (CachedFormat& c : formats_)
            if (c.key == key && c.link == link) return c;
        if (formats_.size() >= 8) formats_.erase(formats_.begin());
        formats_.push_back({key, link, Format()});
        return formats_.back();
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
        if (!links_.empty() && links_.back() >= 0) {
            f.setAnchor(true);
            f.setAnchorHref(addresses_[size_t(links_.back())]);
            f.setFontUnderline(true);
            f.setForeground(QGuiApplication::palette().link());
        }
        return f;
    }

    // Ends the run of text in the format so far; a space or separator owed to it goes with it, so
    // that a link or underline starts at its first letter.
    void EndRun()
    {
        if (!blockPending_ && blocks_ > 0 && !PayOwed()) return;
        Flush();
    }

    // The cell separators or space that the text so far is owed; a row whose first cells are empty
    // starts with their separators.
    bool PayOwed()
    {
        QString owed;
        if (separatorsOwed_ > 0)
            owed = (blockEmpty_ || afterSeparator_ ? QStringLiteral("| ") : QStringLiteral(" | ")) +
                   QStringLiteral("| ").repeated(separatorsOwed_ - 1);
        else if (spacePending_) owed = QStringLiteral(" ");
        const bool separators = separatorsOwed_ > 0;
        separatorsOwed_ = 0;
        spacePending_ = false;
        if (owed.isEmpty()) return true;
        spaceRedundant_ = true;
        if (!Append(owed)) return false;
        afterSeparator_ = separators;
        return true;
    }

    // The separators of empty cells that end a row, with nothing after them.
    bool PayTrailing()
    {
        if ((blockPending_ || blocks_ == 0) && !OpenBlock()) return false;
        breakOwed_ = false;
        spacePending_ = false;
        return PayOwed();
    }

    // Text waits until its format may change, so that a page of many small pieces costs one
    // insertion per run.
    void Flush()
    {
        if (pending_.isEmpty()) return;
        CachedFormat& format = CurrentFormat();
        cursor_.insertText(pending_, format.format);
        pending_.clear();
        // Qt keeps a copy of each format, and finds a format given again by comparing it with that
        // copy, property by property: a link's long address each time. Its own copy compares at
        // once, so the text after is given that one.
        if (!format.stored) {
            QTextBlock::iterator last = cursor_.block().end();
            --last;
            const int index = last.fragment().charFormatIndex();
            const QList<QTextFormat> stored = cursor_.document()->allFormats();
            if (index >= 0 && index < stored.size() && stored[index] == format.format) {
                format.format = stored[index].toCharFormat();
                format.stored = true;
            }
        }
    }

    QTextCursor cursor_;
    xmlParserCtxtPtr ctxt_;
    QString pending_;
    int chars_ = 0;
    int blocks_ = 0;
    int runs_ = 0;
    int breaks_ = 0;
    bool cut_ = false;
    bool blockPending_ = true;
    // At the start of a line or after a space: another space would add nothing.
    bool spaceRedundant_ = true;
    bool spacePending_ = false;
    // Nothing shown in the block yet.
    bool blockEmpty_ = true;
    // The text so far ends with a cell separator.
    bool afterSeparator_ = false;
    // A line break in preformatted text, put when more text follows.
    bool breakOwed_ = false;
    int separatorsOwed_ = 0;
    bool cellInRow_ = false;
    int cells_ = 0;
    int cellLists_ = 0;
    // The letters and formats of the word shown last.
    int wordChars_ = 0;
    int wordRuns_ = 0;
    bool longWord_ = false;
    bool itemPending_ = false;
    bool preStart_ = false;
    int paragraph_ = 0;
    int heading_ = 0;
    int headingDepth_ = 0;
    int pre_ = 0;
    int bold_ = 0;
    int italic_ = 0;
    int underline_ = 0;
    int code_ = 0;
    int listNesting_ = 0;
    GraphemeCap cluster_{kClusterChars};
    std::vector<Level> levels_;
    // Each open link's address in addresses_, -1 for one that is shown as plain text.
    std::vector<int> links_;
    std::vector<QString> addresses_;
    // For each open table, whether the row it stands in had a cell.
    std::vector<bool> tables_;
    std::unordered_map<const xmlChar*, Kind> names_;
    std::vector<CachedFormat> formats_;
};

Builder& Of(void* ctx) { return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

void OnStart(void* ctx, const xmlChar* name, const xmlChar** atts) { Of(ctx).Start(name, atts); }
void OnEnd(void* ctx, const xmlChar* name) { Of(ctx).End(name); }
void OnText(void* ctx, const xmlChar* text, int len) { Of(ctx).Text(text, len); }
// The reader's complaints about the page are of no use to the user: the page is shown as well as
// it reads.
void Quiet(void*, const char*, ...) {}
void QuietStructured(void*, xmlErrorPtr) {}

// Reads the page into the builder, event by event.
void Read(htmlParserCtxtPtr ctxt, Builder& builder)
{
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
    sax.serror = QuietStructured;
    *ctxt->sax = sax;
    ctxt->_private = &builder;
    xmlSwitchEncoding(ctxt, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_IGNORE_ENC);
    htmlParseDocument(ctxt);
    // No tree was built (the handler has no document events), so nothing else is left to free.
    htmlFreeParserCtxt(ctxt);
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

    // libxml2 reads only the page written here, never the original.
    const QByteArray written = WritePageForReader(page, Kept);
    // A page of nothing written (only comments, say) leaves the reader nothing to read.
    htmlParserCtxtPtr ctxt =
        written.isEmpty() ? nullptr : htmlCreateMemoryParserCtxt(written.constData(), int(written.size()));
    if (!ctxt && !written.isEmpty()) return false;
    Builder builder(doc, ctxt);
    if (ctxt) Read(ctxt, builder);
    builder.Finish();
    return builder.Cut();
}

} // namespace kx
