#pragma once
// The update service's change page, shown as a document the program builds itself. One pass by
// the HTML standard's tokenizer (PageTokens.h) writes the page again with only the tags the
// builder uses, and libxml2's HTML reader reads that page, never the original. Qt's own HTML
// reader never sees the page: it has no bounds (a few nested tables hold it for hours) and turns
// attributes into tool tips and pictures that load files.
//
// What a change log needs is kept: headings, paragraphs, line breaks, lists, bold, italic,
// underline, code and preformatted text, and links to web pages. A table's rows become lines of
// plain text, its cells parted by " | ". Every other element gives only its text (script, style
// and title give none), no attribute but a link's address (of at most 8,192 characters) is read,
// and at most 31 characters of one grapheme cluster are shown.
#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace kx {

// Characters shown at most (the last line saying the page was cut not counted).
inline constexpr int kPageTextCap = 100000;
// Blocks (paragraphs, list items, table rows, headings) shown at most: characters that Qt would
// take for a block's or frame's start are line breaks.
inline constexpr int kPageBlockCap = 5000;
// Runs of text in one format (a link, a bold word, the plain text between them) shown at most.
inline constexpr int kPageRunCap = 20000;
// Line breaks shown at most (those that paragraph marks and the line ends of preformatted text
// become included).
inline constexpr int kPageBreakCap = 10000;
// Lists nested deeper than this join the deepest one shown.
inline constexpr int kPageListDepthCap = 6;

// Marks the number of a numbered list's item written as text: Qt numbers each list from 1, and a
// long list goes on in further lists (see ChangePage.cpp). The number is not the page's text.
inline constexpr int kItemNumberProperty = QTextFormat::UserProperty + 1;

// The last line of a page that was cut at one of the caps.
QString PageCutText();

// Fills doc (cleared first) with what the page shows. True when the page was cut.
bool BuildChangePage(QTextDocument& doc, const QString& page);

} // namespace kx
