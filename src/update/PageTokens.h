#pragma once
// The change page written again, so that libxml2 reads only a page the program wrote. One pass
// over the page by the HTML standard's rules: each CR or CR LF is a line feed first; comments
// (ended by "-->" or "--!>", or "<!-->" and "<!--->", or the page's end), doctypes, and the bogus
// comments that "<?", "<!" and "</" before a non-letter start, all up to their end and none
// written; script, style, title, textarea, xmp, iframe, noembed and noframes read as raw text up
// to their own end tag (only the text of textarea and xmp written), and all after plaintext as
// text. Character references are read here, by the standard's whole table, and the text written
// with only "<", ">", "&" and '"' as references; characters XML cannot hold become U+FFFD, a form
// feed a space, and U+FEFF is left out.
//
// Only kept start tags are written, with no attribute but an "a" tag's first href. The pass keeps
// its own stack of the elements it wrote: a start tag first closes what the standard's tree rules
// close (an open paragraph before a block, the item before an item, the cell before a cell), an
// end tag is written only for an element on that stack (after those above it), "</br>" is a line
// break and "</p>" with no paragraph open an empty one, and no element is opened past a fixed
// depth (deeper ones give only their text). The reader is thus given a page that nests and is
// shallow, whatever the page holds.
#include <QByteArray>
#include <QString>

#include <string_view>

namespace kx {

// Whether a tag of this name is written: name is lower case, with its prefix ("o:p" is no "p").
using KeepTag = bool (*)(std::string_view name);

// A link's address kept at most, in characters; a longer one makes no link.
inline constexpr int kLongestAddress = 8192;

// The page as UTF-8 for libxml2.
QByteArray WritePageForReader(const QString& page, KeepTag keep);

// The character reference at p[0] ("&"), of n units, by the standard's rules for text or an
// attribute's value: its one or two characters in out (0: none) and the units it takes, or 0 when
// there is none (the "&" is text).
qsizetype ReadCharacterReference(const char16_t* p, qsizetype n, bool inAttribute, char32_t out[2]);

} // namespace kx
