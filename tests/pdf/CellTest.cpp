// One-line and multi-line cells: borders, fill, alignment and line breaking.
#include "PdfTestSupport.h"

using namespace kx;
using namespace kx::pdftest;

using Lines_t = QList<QByteArray>;

// Drives the cell writer through a test access hook and the public cell call, then checks the page
// content line by line. One-line cells are checked for how border codes and letters become stroked
// lines or rectangles, how fill chooses the rectangle operator, where alignment puts the text and
// what word spacing full justification writes. Multi-line cells are checked for breaking at
// blanks, cutting long words, per-line borders, the cursor left after the cell and the refusal to
// work without a font size. Most tests slice the content from a size taken just before a call, so
// earlier output cannot satisfy a check.
TEST_F(PdfTest, BorderCodes)
{
    // Several digits combine, and in these cases the letters come out in L, R, T, B order, so 23
    // and 32 both give TB. A minus sign is ignored (-4 gives L). Codes 6 and 7, and codes holding
    // a digit outside 2 to 5 in a group, such as 10 or 100, give an empty border. None of them
    // shows a message, as the last check requires.
    const std::pair<int, const char*> cases[] = {{0, "0"},   {1, "1"},   {2, "T"},   {3, "B"},    {4, "L"},
                                                 {5, "R"},   {2345, "LRTB"}, {45, "LR"}, {23, "TB"}, {32, "TB"},
                                                 {35, "RB"}, {7, ""},    {-4, "L"},  {6, ""},     {10, ""}, {100, ""}};
    for (auto [code, border] : cases) {
        p->PDFSetBorder(code);
        EXPECT_EQ(p->BorderCode(), border) << code;
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PdfTest, AlignmentCodes)
{
    // Full justification is stored as FJ but read back as Left, so the getter alone cannot tell
    // the two apart.
    const std::tuple<int, const char*, const char*> cases[] = {
        {0, "C", "Center"}, {1, "L", "Left"}, {2, "R", "Right"}, {3, "FJ", "Left"}};
    for (auto [code, stored, shown] : cases) {
        p->PDFSetAlignement(code);
        EXPECT_EQ(p->AlignmentCode(), stored);
        EXPECT_EQ(p->PDFGetAlignement(), shown);
    }
    // Code 4 is outside the table: it falls back to left alignment and shows exactly one message,
    // whose text names the bad code.
    p->PDFSetAlignement(4);
    EXPECT_EQ(p->AlignmentCode(), "L");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Code alignement incorrect : 4.\r\n"
                                                        "L'alignement utilisé sera l'alignement à gauche."));
    EXPECT_EQ(prompter.shown[0].title, "Code Alignement de Cellule - Quillet 4.0");
}

TEST_F(PdfTest, OneLineCellFrameAndFill)
{
    Begin();
    struct Case {
        const char* border;
        bool fill;
        const char* frameLine; // nullptr: none
    };
    // The frame rectangle sits at x 10 and at page height 842 less y 20, with a height of -20 so
    // it extends downwards. S only strokes, B strokes and fills, and f only fills; with neither
    // border nor fill, the third line is already the start of the text block.
    const Case cases[] = {
        {"1", false, "10.00 822.00 100.00 -20.00 re S\r"},
        {"1", true, "10.00 822.00 100.00 -20.00 re B\r"},
        {"0", true, "10.00 822.00 100.00 -20.00 re f\r"},
        {"0", false, nullptr},
    };
    for (const Case& c : cases) {
        const qsizetype before = p->PageContent().size();
        PDFPrinterTestAccess::SetBorder(*p, c.border);
        p->PDFSetFill(c.fill);
        PDFPrinterTestAccess::CellLine(*p, "ab", 10, 20, 100, 20);
        const QList<QByteArray> lines = Lines(p->PageContent().mid(before));
        // Stroke and fill colours are reset to black before anything else in each cell.
        EXPECT_EQ(lines[0], "0 G");
        EXPECT_EQ(lines[1], "0 g");
        if (c.frameLine) EXPECT_EQ(lines[2], c.frameLine) << c.border << c.fill;
        else EXPECT_EQ(lines[2], "q 0 g ");
        // Every cell call puts the border code back to 0, so the next cell starts without a frame.
        EXPECT_EQ(p->BorderCode(), "0");
    }
}

TEST_F(PdfTest, OneLineCellBorderLettersAndText)
{
    Begin();
    // Only the left and bottom edges are drawn. The left edge runs at x 10 from 822 down to 802,
    // and the bottom edge runs along 802 from x 10 to 110, after the 0.57 line width.
    PDFPrinterTestAccess::SetBorder(*p, "LB");
    PDFPrinterTestAccess::CellLine(*p, "a(b)", 10, 20, 100, 20);
    // Baseline 842 - (0.5 x 20 + 20 + 0.3 x 10); text at x + 2 x cell margin.
    EXPECT_EQ(Content(), Lines_t({"0 G", "0 g", "0.57 w",
                                  "10.00 822.00 m 10.00 802.00 l S\r10.00 802.00 m 110.00 802.00 l S \r", "q 0 g ", "BT",
                                  "/F2 10 Tf", "16.00 809.00 Td", "(a\\(b\\)) Tj", "ET", "Q"}));
    // After the cell the cursor sits at its right edge, x + w = 110, and at its bottom, y + h =
    // 40.
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 110);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 40);

    // Lowercase letters are accepted. The edges come out left, top, right, bottom, which differs
    // from the L, R, T, B order of the stored code.
    PDFPrinterTestAccess::SetBorder(*p, "trbl");
    const qsizetype before = p->PageContent().size();
    PDFPrinterTestAccess::CellLine(*p, "", 0, 0, 10, 10);
    // Index 3 skips the two colour lines and the line width. An empty text still gets its full
    // frame on a 10 by 10 cell at the page corner.
    EXPECT_EQ(Lines(p->PageContent().mid(before))[3],
              "0.00 842.00 m 0.00 832.00 l S\r0.00 842.00 m 10.00 842.00 l S \r10.00 842.00 m 10.00 832.00 l S \r"
              "0.00 832.00 m 10.00 832.00 l S \r");
}

TEST_F(PdfTest, OneLineCellAlignment)
{
    Begin();
    // Widths with the test metrics: a = 5, i = 1 at 10 points; w x k = 100, cell margin 3.
    struct Case {
        int alignment;
        const char* text;
        const char* td;
    };
    // Centred offsets ending in .5 go to the even neighbour, so 29.5 becomes 30 and 28.5 becomes
    // 28. The offset is then added to x 10.
    const Case cases[] = {
        {0, "aaaaaaaai", "40.00 809.00 Td"},   // 41 wide: (100 - 41) / 2 = 29.5 goes to 30
        {0, "aaaaaaaaiii", "38.00 809.00 Td"}, // 43 wide: 28.5 goes to 28
        {2, "aaaa", "87.00 809.00 Td"},        // 100 - 3 - 20 = 77
        {1, "aaaa", "16.00 809.00 Td"},
    };
    // Alignment stays set between calls, and each call is checked only on its own output.
    for (const Case& c : cases) {
        p->PDFSetAlignement(c.alignment);
        const qsizetype before = p->PageContent().size();
        PDFPrinterTestAccess::CellLine(*p, c.text, 10, 20, 100, 20);
        EXPECT_TRUE(Lines(p->PageContent().mid(before)).contains(c.td)) << c.text;
    }
}

TEST_F(PdfTest, FullJustificationSpreadsTheBlanks)
{
    Begin();
    p->PDFSetAlignement(3);
    PDFPrinterTestAccess::CellLine(*p, "aaaa", 10, 20, 100, 20); // no blank: divided by 1
    EXPECT_TRUE(Content().contains("77.000 Tw"));
    // The first Tw value stays in the content, so the second check looks only at what is written
    // after this point.
    const qsizetype before = p->PageContent().size();
    PDFPrinterTestAccess::CellLine(*p, "a a a", 10, 20, 100, 20); // 20 wide, 2 blanks: (100 - 9 - 20) / 2
    EXPECT_TRUE(Lines(p->PageContent().mid(before)).contains("35.500 Tw"));
}

TEST_F(PdfTest, FullJustificationScalesTheSpacingOnceInOtherUnits)
{
    p->PDFSetUnit(1); // millimetres
    p->PDFBeginDoc();
    p->PDFSetFont(0, 10, 0);
    p->PDFSetAlignement(3);
    // k converts millimetres to points. The expected value is formatted with the same three
    // decimals as the output, so the rounding matches.
    const double k = 72 / 25.4;
    // 50 mm is 141.73 points: (141.73 - 3 x 3 - 20) / 2 points between the words.
    PDFPrinterTestAccess::CellLine(*p, "a a a", 10, 20, 50, 10);
    // The expected spacing is computed entirely in points, about 56.37 here, so a value multiplied
    // by k a second time would not match.
    const QByteArray tw = PDFFormatNumber((50 * k - 9 - 20) / 2, 3) + " Tw";
    EXPECT_TRUE(Content().contains(tw)) << tw.constData();
}

TEST_F(PdfTest, MultiLineCellMeasuresItsWidthInTheDocumentsUnit)
{
    p->PDFSetUnit(1);
    p->PDFBeginDoc();
    p->PDFSetFont(0, 10, 0);
    // 30 mm (85 points) holds "aaaa bbbb" (45 points) on one line.
    p->PDFCell("aaaa bbbb", 10, 20, 30, 5);
    // A single Tj means the 30 mm width was converted before it was compared with the text. Taken
    // as 30 points, the width would be narrower than the 45 points of text.
    EXPECT_EQ(p->PageContent().count(") Tj"), 1) << p->PageContent().constData();
}

TEST_F(PdfTest, MultiLineCellBreaksAtBlanks)
{
    Begin();
    p->PDFSetBorder(1);
    // Limit (26 - 6) x 10 / 10 = 20: "aaa " sums to 18, the "b" after it to 23.
    p->PDFCell("aaa bbb", 50, 100, 26, 15);
    const QList<QByteArray> lines = Content();
    // A multi-line cell is wrapped in begin and end marker comments, so these are the first and
    // last content lines.
    EXPECT_EQ(lines.first(), "%DEBUT_CELL/%");
    EXPECT_EQ(lines.last(), "%FIN_CELL/%");
    EXPECT_TRUE(lines.contains("(aaa) Tj"));
    EXPECT_TRUE(lines.contains("(bbb) Tj"));
    // Both lines at x - cell margin; the second one 15 lower.
    const double b1 = 842 - (0.5 * 15 + 100 + 3), b2 = 842 - (0.5 * 15 + 115 + 3);
    EXPECT_TRUE(lines.contains("53.00 " + PDFFormatNumber(b1, 2) + " Td"));
    EXPECT_TRUE(lines.contains("53.00 " + PDFFormatNumber(b2, 2) + " Td"));
    // First line: left, top and right; second line: left, right and bottom.
    EXPECT_TRUE(lines.contains("47.00 742.00 m 47.00 727.00 l S\r47.00 742.00 m 73.00 742.00 l S \r"
                               "73.00 742.00 m 73.00 727.00 l S \r"));
    EXPECT_TRUE(lines.contains("47.00 727.00 m 47.00 712.00 l S\r73.00 727.00 m 73.00 712.00 l S \r"
                               "47.00 712.00 m 73.00 712.00 l S \r"));
    // The border code is reset. The cursor ends at the frame's right edge, 47 + 26, and below the
    // second line, at 100 + 2 x 15 = 130.
    EXPECT_EQ(p->BorderCode(), "0");
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 47 + 26);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 130);
}

TEST_F(PdfTest, MultiLineCellCutsLongWordsAndFitsAtAnySize)
{
    Begin();
    p->PDFCell("aaaaaaaaaa", 50, 100, 26, 15); // limit 20: pieces of four, four and two characters
    const QList<QByteArray> lines = Content();
    // At 5 points per character, the limit of 20 takes four characters, so ten characters become 4
    // + 4 + 2.
    EXPECT_EQ(lines.count("(aaaa) Tj"), 2);
    EXPECT_EQ(lines.count("(aa) Tj"), 1);
    EXPECT_TRUE(lines.contains("56.00 " + PDFFormatNumber(842 - (7.5 + 100 + 3), 2) + " Td")); // cut lines at x

    // At 20 points the same text breaks in a cell twice as wide, and each line fits its cell.
    p->PDFSetFont(0, 20, 0);
    const qsizetype before = p->PageContent().size();
    p->PDFCell("aaa bbb", 50, 200, 46, 25);
    const QList<QByteArray> big = Lines(p->PageContent().mid(before));
    EXPECT_TRUE(big.contains("(aaa) Tj"));
    EXPECT_TRUE(big.contains("(bbb) Tj"));
    // Three characters at 10 points each are 30 points, within the 40 points left after two
    // margins of 3.
    EXPECT_LE(p->PDFGetStringWidth("aaa", "", 20), 46 - 2 * 3);
}

TEST_F(PdfTest, MultiLineCellWithoutBorderAndWithJustification)
{
    Begin();
    p->PDFSetAlignement(3);
    p->PDFCell("aaa bbb", 50, 100, 26, 15);
    const QList<QByteArray> lines = Content();
    EXPECT_EQ(lines.count("0.57 w"), 1); // the line inside the loop has an empty border
    EXPECT_EQ(lines.count(QByteArray("0 Tw")), 1);
    // Word spacing is set back to 0 once, just before the end marker, so text written later is not
    // spread.
    EXPECT_EQ(lines[lines.size() - 2], "0 Tw");
    // The stored alignment survives the cell call, unlike the border code.
    EXPECT_EQ(p->AlignmentCode(), "FJ");
}

TEST_F(PdfTest, UnderlinedCell)
{
    Begin();
    p->PDFSetFont(0, 10, 3);
    p->PDFCell("ab", 50, 100, 100, 20);
    // Under the text at x + d, 3 points below the baseline, the text width less the cell margin.
    EXPECT_TRUE(Content().contains("53.00 " + PDFFormatNumber(842 - (10 + 100 + 3) - 3, 2) + " 7.00 -0.02 re f"));
    // The underline state is cleared once its rectangle is written.
    EXPECT_FALSE(p->UnderlinePending());
}

TEST_F(PdfTest, CellNeedsAFontSize)
{
    p->PDFBeginDoc();
    // Before any font is set the cell call throws PDFError, and a font of size 0 throws too.
    // Neither attempt leaves bytes in the page.
    EXPECT_THROW(p->PDFCell("ab", 10, 10, 50, 10), PDFError);
    p->PDFSetFont(0, 0, 0);
    EXPECT_THROW(p->PDFCell("ab", 10, 10, 50, 10), PDFError);
    EXPECT_TRUE(p->PageContent().isEmpty());
}
