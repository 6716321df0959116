#pragma once
// The change page written again, so that libxml2 reads only a page the program wrote. One pass
// over the page by the HTML standard's tokenizer rules: comments (ended by "-->" or "--!>", or
// "<!-->" and "<!--->", or the page's end), doctypes, and the bogus comments that "<?", "<!" and
// "</" before a non-letter start, all up to their end and none written; script, style, title and
// textarea read as raw text up to their own end tag, the text of the first three not written.
// Each kept start tag is written with no attribute but an "a" tag's first href; its text is
// written escaped ("<" and ">" as references, the page's own character references as they stand),
// with characters XML cannot hold as U+FFFD, a form feed as a space and U+FEFF left out.
#include <QByteArray>
#include <QString>

#include <string_view>

namespace kx {

// Whether a tag of this name is written: name is lower case, its prefix ("x:" of "x:b") gone.
using KeepTag = bool (*)(std::string_view name);

// The page as UTF-8 for libxml2. A kept name with a prefix is written as "x:" and its local part.
QByteArray WritePageForReader(const QString& page, KeepTag keep);

} // namespace kx
