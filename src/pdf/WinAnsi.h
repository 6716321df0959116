#pragma once
// Windows-1252 (WinAnsiEncoding), the single-byte code page of every text the writer puts in a file.
#include <QByteArray>
#include <QString>

namespace kx {

// The Windows-1252 byte of a Unicode code point, or "?" when the code page has no such character.
char WinAnsiByte(char32_t codePoint);

// A text in Windows-1252; characters the code page lacks become "?".
QByteArray ToWinAnsi(const QString& text);

// The Unicode code point of a Windows-1252 byte (U+FFFD for the five unassigned bytes).
char32_t FromWinAnsiByte(unsigned char byte);

// The glyph name that WinAnsiEncoding gives a code ("space", "eacute", "quotesingle"), or nullptr for
// control codes and unassigned bytes.
const char* WinAnsiGlyphName(unsigned char code);

// A text in PDFDocEncoding, the code page of the document information strings. It agrees with
// Latin-1 above 0xA0 but differs from Windows-1252 in 0x80 to 0xA0 (the dashes, quotes, the Euro sign).
QByteArray ToPdfDocEncoding(const QString& text);

} // namespace kx
