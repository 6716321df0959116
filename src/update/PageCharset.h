#pragma once
// The change page's character set, found as a browser finds it: a byte order mark (UTF-8,
// UTF-16LE, UTF-16BE) first, then the charset of the HTTP Content-Type header, then a
// <meta charset> or <meta http-equiv="Content-Type"> within the page's first 1024 bytes, else
// UTF-8. Labels are read as browsers read them ("latin1", "iso-8859-1" and "us-ascii" mean
// windows-1252); an unknown label counts as none, and a page that calls itself UTF-16 in a meta is
// read as UTF-8. Bytes that do not decode become U+FFFD.
#include <QByteArray>
#include <QString>

namespace kx {

// The name of the encoding the page is read in, as the Encoding Standard spells it ("UTF-8",
// "windows-1252", "UTF-16LE", "Shift_JIS"...).
QByteArray PageEncoding(const QByteArray& body, const QByteArray& contentTypeHeader);

// The page's text in its own character set (the byte order mark left out).
QString DecodePage(const QByteArray& body, const QByteArray& contentTypeHeader);

// windows-1252's character for a byte (Latin-1's outside 0x80 to 0x9F; the five bytes it leaves
// undefined stand for themselves).
char16_t Windows1252Character(unsigned char byte);

} // namespace kx
