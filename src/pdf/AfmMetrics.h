#pragma once
// Character widths from Adobe font metric (.afm) files.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace kx {

// Widths in thousandths of the font size, indexed by the byte that the text holds.
using AfmWidthTable = std::array<int, 256>;

// The names of the 14 standard Type 1 fonts, sorted.
const QStringList& StandardFontNames();

// Symbol and ZapfDingbats: fonts with their own built-in encoding instead of WinAnsiEncoding.
bool IsSymbolicFont(const QString& fontName);

// Builds the width table from the text of an .afm file. Text fonts are looked up by glyph name,
// so each Windows-1252 code gets the width of its own glyph (quotes, accented letters, the Euro sign);
// symbolic fonts keep the codes of their built-in encoding. Codes without a glyph measure 0.
AfmWidthTable ParseAfmWidths(const QByteArray& afmText, bool builtInEncoding);

} // namespace kx
