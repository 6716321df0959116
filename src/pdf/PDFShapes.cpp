// Lines and shapes of the PDF writer. Every path is preceded by its colour, width and dash lines and
// followed by exactly one painting operator.
#include "pdf/PDFPrinter.h"

#include "pdf/PDFNumber.h"

#include <algorithm>
#include <cmath>

namespace kx {

namespace {

QByteArray F2(double v) { return PDFFormatNumber(v, 2); }
// The stroke colour operator turned into the same colour for fills ("0 G" gives "0 g").
QByteArray FillForm(const QByteArray& strokeOp)
{
    // Stroke RGB operators swap their final RG for rg ("1.000 0.000 0.000 RG" gives "1.000 0.000
    // 0.000 rg"). An empty operator stays empty, and any other operator keeps all but its last
    // letter and ends in g.
    if (strokeOp.endsWith("RG")) return strokeOp.left(strokeOp.size() - 2) + "rg";
    if (strokeOp.isEmpty()) return strokeOp;
    return strokeOp.left(strokeOp.size() - 1) + "g";
}

// Dash lengths are written as whole points, rounded down.
QByteArray Floor(double v) { return PDFWholeNumber(static_cast<long long>(std::floor(v))); }

} // namespace

// Pattern lengths are given in user units and multiplied by ScaleFactor into points. In
// centimetres (k about 28.35), code 1 gives 16·k = 453.5 and 8·k = 226.8, written "[453 226 ] 0
// d". Code 0 gives a solid line, and so does any unknown code after its message.
QByteArray PDFPrinter::PDFDashPattern(int code)
{
    const double k = ScaleFactor;
    switch (code) {
    case 0: return "[] 0 d";
    case 1: return "[" + Floor(16 * k) + " " + Floor(8 * k) + " ] 0 d";
    case 2: return "[" + Floor(8 * k) + " " + Floor(7 * k) + " " + Floor(2 * k) + " " + Floor(7 * k) + " ] 0 d";
    case 3:
        return "[" + Floor(8 * k) + " " + Floor(4 * k) + " " + Floor(2 * k) + " " + Floor(4 * k) + " " + Floor(2 * k) +
               " " + Floor(4 * k) + " ] 0 d";
    default:
        Message(QStringLiteral("Style de Ligne - "), QStringLiteral("Code style de ligne incorrect : ") +
                                                         QString::number(code) +
                                                         QStringLiteral(".\r\nLe style de ligne utilisé sera pSolid."));
        return "[] 0 d";
    }
}

// The pattern is kept and written by StrokeSetup before each later path; until the first call
// DashOp is empty.
void PDFPrinter::PDFSetLineStyle(int pLineStyle) { DashOp = PDFDashPattern(pLineStyle); }

// Mode 0 clears the operator so shapes are only stroked, 1 ("D") only fills them, and 2 ("DB")
// fills and strokes. An unknown code falls back to 2 after its message.
void PDFPrinter::PDFSetDrawMode(int pDrawMode)
{
    switch (pDrawMode) {
    case 0: DrawModeOp.clear(); break;
    case 1: DrawModeOp = "D"; break;
    case 2: DrawModeOp = "DB"; break;
    default:
        Message(QStringLiteral("Objet Rectangle - "),
                QStringLiteral("Code type de traçage incorrect : ") + QString::number(pDrawMode) +
                    QStringLiteral(".\r\nLe type de traçage utilisé sera bordure et remplissage."));
        DrawModeOp = "DB";
    }
}

// Turns a top-left point in user units into bottom-left points: on a page 841.89 points high, in
// centimetres, (2, 3) gives "56.69 756.85".
QByteArray PDFPrinter::Point(double px, double py) const
{
    const double k = ScaleFactor;
    return F2(px * k) + " " + F2(PageHeightPt() - py * k);
}

// Unlike Point, takes values already in points from the bottom-left, so callers convert first.
QByteArray PDFPrinter::PDFCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) const
{
    return F2(x1) + " " + F2(y1) + " " + F2(x2) + " " + F2(y2) + " " + F2(x3) + " " + F2(y3) + " c";
}

// The colour lines of the draw mode: the fill colour, the stroke colour, or both.
void PDFPrinter::ColourLines()
{
    // Fill-only draws need the fill colour, fill-and-stroke needs both, and stroke-only (the empty
    // mode) needs the stroke colour.
    if (DrawModeOp == "D") {
        Line(DrawColorOp);
    } else if (DrawModeOp == "DB") {
        Line(DrawColorOp);
        Line(LineColorOp);
    } else {
        Line(LineColorOp);
    }
}

// Width and dash of the path about to be drawn; an unset dash style leaves an empty line.
void PDFPrinter::StrokeSetup()
{
    // LineWidth is in user units; the default 0.567 in centimetres gives 16.07 points.
    Line(F2(LineWidth * ScaleFactor) + " w");
    Line(DashOp);
}

void PDFPrinter::PDFDrawLineHor(double x, double y, double W)
{
    if (!Drawing()) return;
    DrawColorOp = FillForm(LineColorOp); // from here on fills use the line colour
    // The %-lines are PDF comments marking where each shape's operators begin and end in the
    // content stream; viewers skip them.
    Line("%DEBUT_LNH/%");
    Line(LineColorOp);
    StrokeSetup();
    PDFMoveTo(x, y);
    PDFLineTo(x + W, y);
    Line("S");
    Line("%FIN_LNH/%");
    // The current position moves to the line's far end.
    CurrentX = x + W;
    CurrentY = y;
}

void PDFPrinter::PDFDrawLineVer(double x, double y, double H)
{
    if (!Drawing()) return;
    DrawColorOp = FillForm(LineColorOp);
    Line("%DEBUT_LNV/%");
    Line(LineColorOp);
    StrokeSetup();
    PDFMoveTo(x, y);
    PDFLineTo(x, y + H);
    Line("S");
    Line("%FIN_LNV/%");
    CurrentX = x;
    CurrentY = y + H;
}

void PDFPrinter::PDFDrawLine(double x1, double y1, double x2, double y2)
{
    if (!Drawing()) return;
    Line("%DEBUT_LN/%");
    Line(LineColorOp);
    StrokeSetup();
    PDFMoveTo(x1, y1);
    PDFLineTo(x2, y2);
    Line("S");
    Line("%FIN_LN/%");
    // Each coordinate takes the larger value, which need not be an endpoint: a line from (5, 2) to
    // (1, 8) leaves the position at (5, 8).
    CurrentX = std::max(x1, x2);
    CurrentY = std::max(y1, y2);
}

void PDFPrinter::PDFDrawRectangle(double x, double y, double W, double H, const QString& URLLink)
{
    if (!Drawing()) return;
    // A full link table throws here, before any line of the rectangle reaches the page.
    if (!URLLink.isEmpty()) CheckLinkRoom();
    const double k = ScaleFactor;
    // Fill-only paints with f, fill-and-stroke with B, and the empty stroke-only mode closes and
    // strokes with s.
    const QByteArray op = DrawModeOp == "D" ? "f" : DrawModeOp == "DB" ? "B" : "s";
    Line("%DEBUT_RECT/%");
    ColourLines();
    StrokeSetup();
    // PDF heights grow upward, so the negated height draws down from the top-left corner: W 4 and
    // H 2 centimetres write "113.39 -56.69 re".
    Line(Point(x, y) + " " + F2(W * k) + " " + F2(-H * k) + " re " + op);
    // The link area is the rectangle itself.
    if (!URLLink.isEmpty()) AddAreaLink(x, y, W, H, URLLink);
    Line("%FIN_RECT/%");
    // The position ends at the bottom-left corner.
    CurrentX = x;
    CurrentY = y + H;
}

void PDFPrinter::PDFDrawEllipse(double x, double y, double rx, double ry, const QString& URLLink)
{
    if (!Drawing()) return;
    if (!URLLink.isEmpty()) CheckLinkRoom();
    if (ry == 0) ry = rx;
    const double k = ScaleFactor;
    const double H = PageHeightPt();
    // rx and ry are the full width and height of the box at (x, y), and a and b are the half-axes.
    // ha and hb put the Bezier control points 0.55 of a half-axis from each end, close to the
    // usual 0.5523 for a quarter ellipse.
    const double cx = x + rx / 2, cy = y + ry / 2;
    const double a = rx / 2, b = ry / 2;
    const double ha = a * 11 / 20, hb = b * 11 / 20;
    auto X = [&](double v) { return v * k; };
    auto Y = [&](double v) { return H - v * k; };

    ColourLines();
    StrokeSetup();
    // The path starts at the left middle and runs through the top, right and bottom points back to
    // the start, one curve per quarter.
    PDFMoveTo(x, cy);
    Line(PDFCurveTo(X(x), Y(cy - hb), X(cx - ha), Y(y), X(cx), Y(y)));
    Line(PDFCurveTo(X(cx + ha), Y(y), X(x + rx), Y(cy - hb), X(x + rx), Y(cy)));
    Line(PDFCurveTo(X(x + rx), Y(cy + hb), X(cx + ha), Y(y + ry), X(cx), Y(y + ry)));
    Line(PDFCurveTo(X(cx - ha), Y(y + ry), X(x), Y(cy + hb), X(x), Y(cy)));
    // Fill-only closes the path with h before f.
    Line(DrawModeOp == "D" ? "h f" : DrawModeOp == "DB" ? "B" : "s");
    // The link area is the box the ellipse is drawn in.
    if (!URLLink.isEmpty()) AddAreaLink(x, y, rx, ry, URLLink);
    // The position is left at the box's left edge and vertical centre.
    CurrentX = x;
    CurrentY = cy;
}

void PDFPrinter::PDFDrawPolygon(const std::vector<double>& pParam)
{
    if (!Drawing()) return;
    // Seven values give three points; the seventh is dropped.
    const size_t points = pParam.size() / 2;
    if (points == 0) return;
    ColourLines();
    Line("%DEBUT_POLY/%");
    StrokeSetup();
    PDFMoveTo(pParam[0], pParam[1]);
    for (size_t i = 1; i < points; ++i) PDFLineTo(pParam[2 * i], pParam[2 * i + 1]);
    // This extra line back to the first point closes the outline. A single point therefore draws a
    // zero-length path. The current position is not changed by polygons.
    PDFLineTo(pParam[0], pParam[1]);
    Line(DrawModeOp == "D" ? "h f" : DrawModeOp == "DB" ? "B" : "s");
    Line("%FIN_POLY/%");
}

} // namespace kx
