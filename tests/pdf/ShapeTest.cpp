// Lines, rectangles, ellipses and polygons: colour, width and dash first, one painting operator last.
#include "PdfTestSupport.h"

using namespace kx;
using namespace kx::pdftest;

using Lines_t = QList<QByteArray>;

// Checks the content stream text written for lines, rectangles, ellipses and polygons on an A4
// page in points. Each shape writes its colour, its line width and a dash line, then its path, and
// ends with one painting operator. Most shapes are wrapped in marker comments. The tests also
// check where each shape leaves the current position. Page y values are 841.89 minus the given
// top-down y, so y 10 becomes 831.89.
TEST_F(PdfTest, HorizontalLineOnA4)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    p->PDFDrawLineHor(10, 10, 100);
    // Before any line style is set, the dash line is empty rather than "[] 0 d". The position
    // moves to the line's end, 10 + 100 = 110, and the y stays at 10.
    EXPECT_EQ(Content(), Lines_t({"%DEBUT_LNH/%", "0 G", "0.57 w", "", "10.00 831.89 m", "110.00 831.89 l", "S",
                                  "%FIN_LNH/%"}));
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 110);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 10);
}

TEST_F(PdfTest, VerticalAndFreeLines)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    p->PDFSetLineStyle(1);
    p->PDFSetLineWidth(2);
    p->PDFDrawLineVer(10, 10, 50);
    // Style 1 in points dashes 16 on, 8 off, and the line ends at 831.89 - 50 = 781.89. The
    // position's y becomes 10 + 50 = 60.
    EXPECT_EQ(Content(), Lines_t({"%DEBUT_LNV/%", "0 G", "2.00 w", "[16 8 ] 0 d", "10.00 831.89 m", "10.00 781.89 l",
                                  "S", "%FIN_LNV/%"}));
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 60);
    // 255 sets red, which shows the low byte is read as red. Later, 16711680 (0xFF0000) comes out
    // as blue.
    p->PDFSetDrawColor(255.0);
    p->PDFDrawLine(50, 80, 10, 20);
    // A free line runs from its first point to its second, and the position stays at its first
    // point, (50, 80).
    EXPECT_TRUE(p->PageContent().endsWith("%DEBUT_LN/%\r\n0 G\r\n2.00 w\r\n[16 8 ] 0 d\r\n50.00 761.89 m\r\n"
                                          "10.00 821.89 l\r\nS\r\n%FIN_LN/%\r\n"));
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 50);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 80);
    EXPECT_EQ(p->PDFGetDrawColor(), "1.000 0.000 0.000 rg"); // a free line keeps the fill colour
}

TEST_F(PdfTest, DashPatterns)
{
    struct Case {
        int unit, style;
        const char* dash;
    };
    const Case cases[] = {
        {0, 0, "[] 0 d"},           {0, 1, "[16 8 ] 0 d"},        {0, 2, "[8 7 2 7 ] 0 d"},
        {0, 3, "[8 4 2 4 2 4 ] 0 d"}, {1, 1, "[45 22 ] 0 d"},      {2, 1, "[453 226 ] 0 d"},
        {1, 3, "[22 11 5 11 5 11 ] 0 d"},
    };
    p->PDFBeginDoc();
    for (const Case& c : cases) {
        p->PDFSetUnit(c.unit);
        p->PDFSetLineStyle(c.style);
        p->PDFDrawLine(1, 1, 2, 2);
        // The dash line is the fifth line from the end of each shape's block. In millimetres and
        // centimetres, the values fit the point pattern scaled per unit and cut to whole numbers:
        // 8 × 28.35 ≈ 226.8 gives 226.
        EXPECT_EQ(Content()[Content().size() - 5], c.dash) << c.unit << " " << c.style;
    }
    EXPECT_TRUE(prompter.shown.empty());

    // Built with the unit in force when set: a later unit change keeps centimetre lengths.
    p->PDFSetUnit(2);
    p->PDFSetLineStyle(1);
    p->PDFSetUnit(0);
    p->PDFDrawRectangle(1, 1, 2, 2);
    EXPECT_TRUE(Content().contains("[453 226 ] 0 d"));

    // Each bad style falls back to a solid line and shows its own message, two in all.
    for (int bad : {7, -1}) {
        p->PDFSetLineStyle(bad);
        p->PDFDrawLine(1, 1, 2, 2);
        EXPECT_EQ(Content()[Content().size() - 5], "[] 0 d");
    }
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Code style de ligne incorrect : 7.\r\n"
                                                        "Le style de ligne utilisé sera pSolid."));
    EXPECT_EQ(prompter.shown[0].title, "Style de Ligne - Quillet 4.0");
    EXPECT_TRUE(prompter.shown[1].text.startsWith("Code style de ligne incorrect : -1."));
}

TEST_F(PdfTest, RectangleInEachDrawMode)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    struct Case {
        int mode;
        Lines_t colours;
        const char* op;
    };
    // Mode 0 strokes with the stroke colour, 1 fills with the fill colour, and 2 does both. The
    // bad code 5 acts as 2 and shows one message.
    const Case cases[] = {{0, {"0 G"}, "s"}, {1, {"0 g"}, "f"}, {2, {"0 g", "0 G"}, "B"}, {5, {"0 g", "0 G"}, "B"}};
    for (const Case& c : cases) {
        p->PDFSetDrawMode(c.mode);
        const qsizetype before = p->PageContent().size();
        p->PDFDrawRectangle(100, 100, 50, 20);
        Lines_t expected{"%DEBUT_RECT/%"};
        // The height is negated because page y grows upward. 841.89 - 100 = 741.89 is the top-left
        // corner.
        expected << c.colours << "0.57 w" << "" << QByteArray("100.00 741.89 50.00 -20.00 re ") + c.op << "%FIN_RECT/%";
        EXPECT_EQ(Lines(p->PageContent().mid(before)), expected) << c.mode;
    }
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Code type de traçage incorrect : 5.\r\n"
                                                        "Le type de traçage utilisé sera bordure et remplissage."));
    EXPECT_EQ(prompter.shown[0].title, "Objet Rectangle - Quillet 4.0");
    // The position ends at the rectangle's left side and its bottom, 100 + 20 = 120.
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 100);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 120);
}

TEST_F(PdfTest, HorizontalLineMakesFillsUseTheLineColour)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    // After a horizontal line in this colour, a fill uses it as the fill colour.
    p->PDFSetLineColor(16711680.0);
    p->PDFDrawLineHor(10, 10, 100);
    p->PDFSetDrawMode(1);
    p->PDFDrawRectangle(10, 20, 30, 30);
    EXPECT_TRUE(p->PageContent().endsWith("%DEBUT_RECT/%\r\n0.000 0.000 1.000 rg\r\n0.57 w\r\n\r\n"
                                          "10.00 821.89 30.00 -30.00 re f\r\n%FIN_RECT/%\r\n"));
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 50);
}

TEST_F(PdfTest, EllipseAndCircle)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    // A height of 0 draws a circle whose diameter is the width. The curve handles sit 5.50 from
    // the ends, which is 0.55 of the 10 radius. The position becomes the left side at mid height
    // (0, 10), later (10, 20 + 15 = 35). No marker comments are written for ellipses.
    p->PDFDrawEllipse(0, 0, 20, 0);
    EXPECT_EQ(Content(), Lines_t({"0 G", "0.57 w", "", "0.00 831.89 m", "0.00 837.39 4.50 841.89 10.00 841.89 c",
                                  "15.50 841.89 20.00 837.39 20.00 831.89 c",
                                  "20.00 826.39 15.50 821.89 10.00 821.89 c", "4.50 821.89 0.00 826.39 0.00 831.89 c",
                                  "s"}));
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 0);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 10);
    p->PDFSetDrawMode(1);
    p->PDFDrawEllipse(10, 20, 40, 30);
    EXPECT_TRUE(p->PageContent().endsWith("\r\nh f\r\n"));
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 10);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 35);
    p->PDFSetDrawMode(2);
    p->PDFDrawEllipse(10, 20, 40, 30);
    EXPECT_TRUE(p->PageContent().endsWith("\r\nB\r\n"));
    EXPECT_EQ(p->PDFGetTextColor(), "0 g"); // shapes leave the text colour alone
}

TEST_F(PdfTest, Polygons)
{
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    // The colour comes before the marker. The path goes back to its first point with an explicit
    // l. The position does not move.
    p->PDFDrawPolygon({0, 0, 100, 0, 50, 80});
    EXPECT_EQ(Content(), Lines_t({"0 G", "%DEBUT_POLY/%", "0.57 w", "", "0.00 841.89 m", "100.00 841.89 l",
                                  "50.00 761.89 l", "0.00 841.89 l", "s", "%FIN_POLY/%"}));
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 1); // unchanged

    const qsizetype before = p->PageContent().size();
    p->PDFSetDrawMode(1);
    // A single point still gives a move and a line, and a fill adds h before f.
    p->PDFDrawPolygon({5, 5, 7}); // one point; the odd value is ignored
    EXPECT_EQ(Lines(p->PageContent().mid(before)),
              Lines_t({"0 g", "%DEBUT_POLY/%", "0.57 w", "", "5.00 836.89 m", "5.00 836.89 l", "h f", "%FIN_POLY/%"}));
    const qsizetype after = p->PageContent().size();
    // An empty list and a list with one value write nothing at all.
    p->PDFDrawPolygon({});
    p->PDFDrawPolygon({3});
    EXPECT_EQ(p->PageContent().size(), after);
}
