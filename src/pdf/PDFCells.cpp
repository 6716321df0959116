// Text cells of the PDF writer: one-line cells with border, fill and alignment, and multi-line cells.
#include "pdf/PDFPrinter.h"

#include "pdf/PDFNumber.h"
#include "pdf/WinAnsi.h"

#include <algorithm>

namespace kx {

namespace {

// Two decimals for coordinates and sizes in points, three for the word spacing of justified text.
QByteArray F2(double v) { return PDFFormatNumber(v, 2); }
QByteArray F3(double v) { return PDFFormatNumber(v, 3); }

} // namespace

// Codes 0 to 3 give C, L, R and FJ; any other code raises a message and falls back to L, so
// Alignment is always set after this call.
void PDFPrinter::PDFSetAlignement(int gAlignement)
{
    switch (gAlignement) {
    case 0: Alignment = QStringLiteral("C"); break;
    case 1: Alignment = QStringLiteral("L"); break;
    case 2: Alignment = QStringLiteral("R"); break;
    case 3: Alignment = QStringLiteral("FJ"); break;
    default:
        Message(QStringLiteral("Code Alignement de Cellule - "),
                QStringLiteral("Code alignement incorrect : ") + QString::number(gAlignement) +
                    QStringLiteral(".\r\nL'alignement utilisé sera l'alignement à gauche."));
        Alignment = QStringLiteral("L");
    }
}

// Only C and R have names of their own; L, FJ and anything else report Left.
QString PDFPrinter::PDFGetAlignement() const
{
    if (Alignment == QLatin1String("C")) return QStringLiteral("Center");
    if (Alignment == QLatin1String("R")) return QStringLiteral("Right");
    return QStringLiteral("Left");
}

// Codes 0 to 5 map straight to one code. Larger or negative codes are read digit by digit: 4 for
// L, 5 for R, 2 for T and 3 for B, with other digits ignored and the letters always in the order
// L, R, T, B. So 32 gives "TB", 2345 gives "LRTB" and -24 gives "LT".
void PDFPrinter::PDFSetBorder(int gBorder)
{
    Border.clear();
    static const char* const kCodes[] = {"0", "1", "T", "B", "L", "R"};
    if (gBorder >= 0 && gBorder <= 5) {
        Border = QString::fromLatin1(kCodes[gBorder]);
        return;
    }
    const QByteArray digits = PDFWholeNumber(gBorder);
    if (digits.contains('4')) Border += 'L';
    if (digits.contains('5')) Border += 'R';
    if (digits.contains('2')) Border += 'T';
    if (digits.contains('3')) Border += 'B';
}

// Draws one line of a cell, with the frame or sides collected in pending and written after any Tw
// line, just before the text. It consumes the border, leaving "0", and moves CurrentX and CurrentY
// to the cell's right and bottom edges, which PDFCell takes as the next line's top.
void PDFPrinter::PDFCellLine(const QByteArray& text, double x, double y, double w, double h)
{
    // UsableFont's result numbers the font resource /F<n> named in the Tf line below; a size of 0
    // falls back to 10.
    const int n = UsableFont();
    if (FontSize == 0) FontSize = 10;
    const double k = ScaleFactor;
    const double H = PageHeightPt();

    if (!LineColorOp.isEmpty()) Line(LineColorOp.trimmed());
    if (!DrawColorOp.isEmpty()) Line(DrawColorOp);

    QByteArray pending;
    // Only the code "1" draws a closed rectangle: with Fill it uses B (fill and stroke), with Fill
    // alone f, and otherwise S. The height is negated because PDF's y grows upward, so the
    // rectangle starts at the cell's top, H - y*k, and runs h*k down.
    const bool frame = Border == QLatin1String("1");
    if (frame || Fill) {
        const QByteArray op = Fill && frame ? "B" : Fill ? "f" : "S";
        pending = F2(x * k) + " " + F2(H - y * k) + " " + F2(w * k) + " " + F2(-h * k) + " re " + op + "\r";
    }
    // Any other code but "0" draws its sides as separate strokes at LineWidth, from corner to
    // corner, for each letter it contains in either case.
    if (Border != QLatin1String("0") && !frame) {
        Line(F2(LineWidth * k) + " w");
        const QString letters = Border.toUpper();
        const QByteArray left = F2(x * k), right = F2(x * k + w * k);
        const QByteArray top = F2(H - y * k), bottom = F2(H - (y + h) * k);
        if (letters.contains('L')) pending += left + " " + top + " m " + left + " " + bottom + " l S\r";
        if (letters.contains('T')) pending += left + " " + top + " m " + right + " " + top + " l S \r";
        if (letters.contains('R')) pending += right + " " + top + " m " + right + " " + bottom + " l S \r";
        if (letters.contains('B')) pending += left + " " + bottom + " m " + right + " " + bottom + " l S \r";
    }
    // Reset so that the next call draws no border unless one is set again; PDFCell sets one before
    // every line.
    Border = QStringLiteral("0");

    if (Alignment.isEmpty()) Alignment = QStringLiteral("L");
    // d is the text's left offset from x*k in points. Take w = 5 cm (141.73 pt), CellMargin 3 and
    // a text 50 pt wide: right gives 141.73 - 3 - 50 = 88.73, rounded to 89; center gives 45.87,
    // rounded to 46; left and justified give 6.
    double d = 0;
    if (Alignment == QLatin1String("R")) {
        const double tw = PDFRoundEven(WidthOf(text, FontName, FontSize));
        d = PDFRoundEven(w * k - CellMargin - tw);
    } else if (Alignment == QLatin1String("C")) {
        const double tw = PDFRoundEven(WidthOf(text, FontName, FontSize));
        d = PDFRoundEven((w * k - tw) / 2);
    } else if (Alignment == QLatin1String("FJ")) {
        const int blanks = static_cast<int>(std::count(text.begin(), text.end(), ' '));
        // Justified text shares out the room left after the text and one CellMargin per word among
        // the blanks. With no blank the divisor is 1, and Tw then has no blank to widen.
        WordSpacing = (w * k - (blanks + 1) * CellMargin - WidthOf(text, FontName, FontSize)) / (blanks ? blanks : 1);
        // Already points: the spacing is worked out from the cell's width in points.
        Line(F3(WordSpacing) + " Tw");
        d = 2 * CellMargin;
    } else {
        d = 2 * CellMargin;
    }

    if (!pending.isEmpty()) Line(pending);
    // The baseline sits near the middle of the cell.
    const double yb = H - (0.5 * h * k + y * k + 0.3 * FontSize);
    QByteArray u;
    // The underline is worked out from the same left edge and baseline as the text.
    if (Underline) u = PDFUnderline(-1, text, x * k + d, yb);
    // A text colour is set inside q ... Q so that it ends with this line and does not reach later
    // fills or strokes.
    if (!TextColorOp.isEmpty()) {
        Line("q " + TextColorOp + " ");
        if (Underline) Line(u);
    }
    CellLinkX = x;
    CellLinkY = y;
    Line("BT");
    Line("/F" + PDFWholeNumber(n) + " " + PDFWholeNumber(FontSize) + " Tf");
    Line(F2(x * k + d) + " " + F2(yb) + " Td");
    Line("(" + PDFEscapeText(text) + ") Tj");
    Line("ET");
    if (!TextColorOp.isEmpty()) Line("Q");
    CurrentX = x + w;
    CurrentY = y + h;
}

// Breaks the text into lines that fit the cell's width and draws each one with PDFCellLine,
// stacked H apart. The border plan spreads the cell's border over those lines, and Underline and
// any word spacing are reset afterwards. Empty text still draws one empty line with its borders.
void PDFPrinter::PDFCell(const QString& str_Text, double x, double y, double W, double H, const QString& URLLink)
{
    Q_UNUSED(URLLink);
    if (!Drawing()) return;
    // A zero font size is an error here, whereas PDFCellLine on its own would fall back to 10.
    if (FontSize == 0) throw PDFError(QStringLiteral("Taille de police nulle : choisir une police avant une cellule."));
    UsableFont();
    const QByteArray s = ToWinAnsi(str_Text);

    // Character widths are summed at 10 points against a limit scaled to 10 points, so that a
    // line fills the cell whatever the font size; the cell's width is taken in points like them.
    const double limit = (W * ScaleFactor - 2 * CellMargin) * 10.0 / FontSize;

    // Border plan: the top on the first line, the sides on every line, the bottom on the last.
    QString first, later, last;
    bool bottom = false;
    // Border "1" gives LRT on the first line and LR after it, with the bottom added to whichever
    // line is last. "LB" gives L on every line and B on the last.
    if (Border == QLatin1String("1")) {
        first = QStringLiteral("LRT");
        later = QStringLiteral("LR");
        bottom = true;
    } else if (Border.isEmpty() || Border == QLatin1String("0")) {
        // With no border the last line gets "0" and the others an empty code, for which
        // PDFCellLine also draws no side.
        first = later = QString();
        last = QStringLiteral("0");
    } else {
        const QString b = Border.toUpper();
        if (b.contains('L')) later += 'L';
        if (b.contains('R')) later += 'R';
        first = later + (b.contains('T') ? QStringLiteral("T") : QString());
        bottom = b.contains('B');
        // An empty plan becomes "0" so that PDFCellLine skips drawing sides.
        if (first.isEmpty()) first = QStringLiteral("0");
        if (later.isEmpty()) later = QStringLiteral("0");
    }
    const bool zeroPlan = !last.isEmpty();

    Line("%DEBUT_CELL/%");
    // j starts the current line, i scans, blank is the last space seen on this line or -1, and l
    // is the line's width so far at 10 points. For example, a 5 cm cell with CellMargin 3 at 12
    // points has a limit of (141.73 - 6) * 10 / 12 = 113.1.
    qsizetype i = 0, j = 0, blank = -1;
    double l = 0;
    int lineNumber = 1;
    double lineY = y;
    auto writeLine = [&](qsizetype from, qsizetype count, double lineX) {
        Border = lineNumber == 1 ? first : later;
        PDFCellLine(s.mid(from, count), lineX, lineY, W, H);
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ') blank = i;
        // The sum is rounded half-even after each character is added.
        l = PDFRoundEven(l + WidthOf(QByteArray(1, c), FontName, 10));
        if (l > limit) {
            // With no blank on the line, the break comes before the character that overflowed. If
            // that character is the line's first, it is taken alone, so the scan always moves
            // forward.
            if (blank < 0) {
                if (i == j) ++i; // at least one character per line
                writeLine(j, i - j, x);
            } else {
                // With a blank on the line, the line ends before it and the scan restarts after
                // it; characters already counted past the blank are scanned again for the next
                // line.
                writeLine(j, blank - j, x - CellMargin);
                i = blank + 1; // the blank is dropped
            }
            // PDFCellLine left CurrentY at this line's bottom, which is the next line's top.
            lineY = CurrentY;
            blank = -1;
            j = i;
            l = 0;
            ++lineNumber;
        } else {
            ++i;
        }
    }
    // A one-line cell with border "1" gets "LRT" plus "B", drawn as four separate sides. A plan of
    // "0" on the last line with a bottom becomes just "B".
    if (zeroPlan) {
        Border = last;
    } else {
        Border = lineNumber == 1 ? first : later;
        if (bottom) Border = (Border == QLatin1String("0") ? QString() : Border) + QStringLiteral("B");
    }
    // The last line, from j to the end, is drawn after the loop even when it is empty.
    PDFCellLine(s.mid(j, i - j), x - CellMargin, lineY, W, H);

    Underline = false;
    // Tw stays in force in the content stream until it is set again, so a justified cell ends with
    // 0 Tw.
    if (Alignment == QLatin1String("FJ")) {
        Line("0 Tw");
        WordSpacing = 0;
    }
    Line("%FIN_CELL/%");
}

} // namespace kx
