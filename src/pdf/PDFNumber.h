#pragma once
// Number and string texts of the PDF writer; the numbers come from the shared locale-free formatter.
#include "core/NumberFormat.h"

#include <QByteArray>

namespace kx {

inline QByteArray PDFFormatNumber(double value, int decimals) { return FormatFixed(value, decimals); }
inline QByteArray PDFPlainNumber(double value) { return FormatPlain(value); }
inline QByteArray PDFWholeNumber(long long value) { return FormatWhole(value); }
inline double PDFRoundEven(double value) { return RoundHalfEven(value); }

// A literal string's content: every backslash doubled first, then "(" and ")" escaped.
QByteArray PDFEscapeText(QByteArray text);

} // namespace kx
