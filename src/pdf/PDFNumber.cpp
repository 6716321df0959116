/*
 * Backslashes are escaped before parentheses, or the backslashes added for them would be doubled
 * too.
 */
#include "pdf/PDFNumber.h"

namespace kx {

QByteArray PDFEscapeText(QByteArray text)
{
    text.replace("\\", "\\\\");
    text.replace("(", "\\(");
    text.replace(")", "\\)");
    return text;
}

} // namespace kx
