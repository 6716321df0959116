// Fonts, text operators, underline, rotation, colours and the watermark.
#include "PdfTestSupport.h"

using namespace kx;
using namespace kx::pdftest;

using Lines_t = QList<QByteArray>;

// Style is read digit by digit, 1 for the slanted face and 2 for bold, so 12 and 21 both give the
// bold slanted face. Styles 3 and 5 leave Helvetica plain, and Symbol and ZapfDingbats have one
// face whatever the style.
TEST_F(PdfTest, FontChoiceByFamilyAndStyleDigits)
{
    struct Case {
        int family, style;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Helvetica"},        {0, 1, "Helvetica-Oblique"}, {0, 2, "Helvetica-Bold"}, {0, 12, "Helvetica-BoldOblique"},
        {1, 1, "Courier-Oblique"},  {1, 21, "Courier-BoldOblique"}, {2, 0, "Times-Roman"}, {2, 1, "Times-Italic"},
        {2, 2, "Times-Bold"},       {2, 12, "Times-BoldItalic"}, {3, 12, "Symbol"},        {4, 2, "ZapfDingbats"},
        {0, 3, "Helvetica"},        {0, 5, "Helvetica"},
    };
    for (const Case& c : cases) {
        p->PDFSetFont(c.family, 12, c.style);
        EXPECT_EQ(p->CurrentFontName(), c.name) << c.family << " " << c.style;
        EXPECT_EQ(p->CurrentFontSize(), 12);
    }
    // None of the valid choices above shows a message.
    EXPECT_TRUE(prompter.shown.empty());

    // An unknown family falls back to Times-Roman at the asked size. The bold of style 2 is
    // dropped, and the user is told once through the prompter.
    p->PDFSetFont(7, 10, 2);
    EXPECT_EQ(p->CurrentFontName(), "Times-Roman");
    EXPECT_EQ(p->CurrentFontSize(), 10);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Nom de font incorrecte : 7.\r\n"
                                                        "La font utilisée sera Times New Roman non gras , non italique."));
    EXPECT_EQ(prompter.shown[0].title, "Nom de Font - Quillet 4.0");
}

TEST_F(PdfTest, TextLinesOfTheWorkedExample)
{
    // Helvetica is the second font of the list; black, left margin 1, points, A4 portrait.
    Begin();
    p->PDFSetTextColor(0.0);
    p->PDFTextOut("Tel.", 230, 40);
    // x is 230 plus the left margin of 1, and y is 842 less 40, since PDF counts from the bottom.
    // The colour sits inside q and Q so it ends with the text, and the closing marker comes after
    // Q.
    EXPECT_EQ(Content(), Lines_t({"q 0.000 0.000 0.000 rg ", "%DEBUT_TEXT/%", "BT", "231.00 802.00 Td", "/F2 10.00 Tf",
                                  "(Tel.) Tj", "ET", "Q", "%FIN_TEXT/%"}));
}

// Backslash and parentheses delimit PDF strings, so each gets a backslash. Characters beyond ASCII
// become single bytes of the fonts' one-byte encoding, and an empty text still writes an empty Tj.
TEST_F(PdfTest, TextIsEscapedAndEncoded)
{
    Begin();
    const std::pair<QString, QByteArray> cases[] = {
        {"a\\b(x)", "(a\\\\b\\(x\\)) Tj"},
        {QString::fromUtf8("Café “x” €"), "(Caf\xE9 \x93x\x94 \x80) Tj"},
        {"", "() Tj"},
    };
    for (const auto& [text, line] : cases) {
        p->PDFTextOut(text, 10, 10);
        // Contains, not equality, because each text out appends to the same page.
        EXPECT_TRUE(Content().contains(line)) << line.constData();
    }
}

TEST_F(PdfTest, TextContinuesWherePreviousTextEnded)
{
    Begin();
    p->PDFTextOut("ab", 100, 40); // 10 points wide with the test metrics
    // Zero for both x and y starts the text where the last one ended: 100 plus the 10-point width
    // across, and 40 plus the 10-point height down.
    p->PDFTextOut("x", 0, 0);
    EXPECT_TRUE(Content().contains("111.00 792.00 Td")); // margin 1 + 100 + 10, and 842 - (40 + 10)
    // The position then moves on past "x": 110 + 5 = 115 across, and 50 + 10 = 60 down.
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 115);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 60);
    // Given coordinates win even for empty text, and its zero width leaves x at 30.
    p->PDFTextOut("", 30, 20);
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 30);
}

TEST_F(PdfTest, TextAdvancesInTheDocumentsUnit)
{
    struct Case {
        int unit;
        double k;
    };
    // Units 0, 1 and 2 scale by 1, 72/25.4 and 72/2.54 points per unit. The kept position is in
    // the unit, so a 10-point advance adds 10 / k.
    for (const Case c : {Case{0, 1}, Case{1, 72 / 25.4}, Case{2, 72 / 2.54}}) {
        // A new printer for each case, with the unit set before PDFBeginDoc.
        p = std::make_unique<PDFPrinter>(FixtureFonts());
        p->SetPrompter(&prompter);
        p->PDFSetUnit(c.unit);
        p->PDFBeginDoc();
        p->PDFSetFont(0, 10, 0);
        p->PDFTextOut("ab", 50, 40); // 10 points wide, 10 points high
        EXPECT_NEAR(p->CurrentXPosition(), 50 + 10 / c.k, 1e-9) << c.unit;
        EXPECT_NEAR(p->CurrentYPosition(), 40 + 10 / c.k, 1e-9) << c.unit;
        // The next text starts in the page where the first one ended, whatever the unit.
        p->PDFTextOut("x", 0, 0);
        // The Td stays in points, and the margin of 1 is in the unit as well. For unit 1, (1 + 50)
        // × 2.8346 + 10 gives 154.57, and 841.89 − 40 × 2.8346 − 10 gives 718.50.
        const QByteArray td = PDFFormatNumber((1 + 50) * c.k + 10, 2) + " " +
                              PDFFormatNumber(841.89 - 40 * c.k - 10, 2) + " Td";
        EXPECT_TRUE(Content().contains(td)) << td.constData();
    }
}

TEST_F(PdfTest, WidthsOfQuotesAndAccents)
{
    Begin();
    // An empty font name measures in the current font. Widths are thousandths of the size, so 2.0
    // at size 10 is 200 units.
    EXPECT_DOUBLE_EQ(p->PDFGetStringWidth("'", "", 10), 2.0);
    // The curly quote, é and € are measured one by one after conversion to the one-byte encoding,
    // and their widths are added.
    EXPECT_DOUBLE_EQ(p->PDFGetStringWidth(QString::fromUtf8("’é€"), "", 10), 3.0 + 5.5 + 7.0);
    EXPECT_DOUBLE_EQ(p->PDFGetStringWidth("ab", "Helvetica-Bold", 10), 10.02);
    // A named font replaces the current one: Courier gives 24 at size 20, or 600 units for each of
    // the two characters.
    EXPECT_DOUBLE_EQ(p->PDFGetStringWidth("ab", "Courier", 20), 24);
}

TEST_F(PdfTest, FontResourceFollowsTheList)
{
    // The resource number is the font's place in the loaded list, not its family number: Courier
    // is /F1, Helvetica /F2, Helvetica-Bold /F3 and Symbol /F4.
    Begin();
    p->PDFSetFont(0, 10, 2);
    p->PDFTextOut("ab", 10, 10);
    EXPECT_TRUE(Content().contains("/F3 10.00 Tf"));
    p->PDFSetFont(1, 8, 0);
    p->PDFTextOut("ab", 10, 10);
    EXPECT_TRUE(Content().contains("/F1 8.00 Tf"));
    p->PDFSetFont(3, 8, 0);
    p->PDFTextOut("ab", 10, 10);
    EXPECT_TRUE(Content().contains("/F4 8.00 Tf"));
}

TEST_F(PdfTest, FontThatWasNotLoadedStopsBeforeWriting)
{
    // This list lacks Helvetica-Bold and Times-Roman. Choosing them succeeds, and the failure
    // comes only when text is measured or written.
    p->PDFLoadAfm(Fixture("afm-one"));
    Begin();
    p->PDFSetFont(0, 10, 2); // Helvetica-Bold, not in the list
    const QByteArray before = p->PageContent();
    EXPECT_THROW(p->PDFTextOut("ab", 10, 10), PDFError);
    EXPECT_THROW(p->PDFGetStringWidth("ab", "", 10), PDFError);
    p->PDFSetFont(2, 10, 0); // Times-Roman: neither listed nor measured
    EXPECT_THROW(p->PDFTextOut("ab", 10, 10), PDFError);
    // The check happens before any output, so the page is unchanged after the throws.
    EXPECT_EQ(p->PageContent(), before);

    PDFPrinter fresh(FixtureFonts());
    fresh.PDFBeginDoc();
    // With no font chosen, text out throws as well and writes nothing.
    EXPECT_THROW(fresh.PDFTextOut("ab", 10, 10), PDFError); // no font chosen yet
    EXPECT_TRUE(fresh.PageContent().isEmpty());
}

TEST_F(PdfTest, UnderlineAppliesToTheNextTextOnly)
{
    Begin();
    p->PDFSetFont(0, 10, 3);
    // Style 3 keeps the Helvetica face but arms an underline, which the next text out draws as a
    // filled rectangle before Q.
    p->PDFTextOut("ab", 100, 50);
    // "up" is 10 points; y 842 - (50 - 10 / 1000 x 10) - 2; width 10, thickness -0.02.
    EXPECT_EQ(Content(), Lines_t({"q 0 g ", "%DEBUT_TEXT/%", "BT", "101.00 792.00 Td", "/F2 10.00 Tf", "(ab) Tj", "ET",
                                  "101.00 790.10 10.00 -0.02 re f", "Q", "%FIN_TEXT/%"}));
    EXPECT_FALSE(p->UnderlinePending());
    // The second text gets no rule, so the page holds a single re f.
    p->PDFTextOut("ab", 100, 70);
    EXPECT_EQ(p->PageContent().count(" re f"), 1);
}

TEST_F(PdfTest, UnderlineOfTextWithBlanksIsAsWideAsTheText)
{
    Begin();
    p->PDFSetFont(0, 10, 3);
    p->PDFTextOut("a b", 100, 50); // 5 + 2.5 + 5
    // The blank counts toward the width: 12.50 is a 5, blank 2.5 and b 5.
    EXPECT_TRUE(Content().contains("101.00 790.10 12.50 -0.03 re f"));
}

TEST_F(PdfTest, RotatedTextUsesATextMatrix)
{
    Begin();
    p->PDFSetRotation(45);
    // For 45 degrees the Tm matrix is cos, sin, −sin, cos. It is placed at x 100 with no margin
    // added, and at y 842 less 42.
    p->PDFTextOut("ab", 100, 42);
    EXPECT_TRUE(Content().contains("0.70711 0.70711 -0.70711 0.70711 100.00 800.00 Tm"));
    p->PDFTextOut("ab", 100, 42);
    // The next plain text goes back to Td, with the margin added to x.
    EXPECT_TRUE(Content().contains("101.00 800.00 Td")); // the rotation was for one text only
    p->PDFSetRotation(-90);
    p->PDFTextOut("ab", 100, 42);
    // Minus 90 degrees gives cos 0 and sin −1.
    EXPECT_TRUE(Content().contains("0.00000 -1.00000 1.00000 0.00000 100.00 800.00 Tm"));
}

TEST_F(PdfTest, ColourSetters)
{
    struct Case {
        std::function<void(PDFPrinter&)> set;
        const char* op;
        std::function<QString(const PDFPrinter&)> get;
    };
    auto text = [](const PDFPrinter& q) { return q.PDFGetTextColor(); };
    auto line = [](const PDFPrinter& q) { return q.PDFGetLineColor(); };
    auto draw = [](const PDFPrinter& q) { return q.PDFGetDrawColor(); };
    // A number is read as blue × 65536 + green × 256 + red, so 255 is red, 16711680 is blue and
    // 255.9 is cut to 255. Each channel is divided by 255 to three decimals, as 192 gives 0.753.
    const Case cases[] = {
        {[](PDFPrinter& q) { q.PDFSetTextColor("#00FF00"); }, "0.000 1.000 0.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetTextColor(255.0); }, "1.000 0.000 0.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetTextColor(255.9); }, "1.000 0.000 0.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetTextColor(16711680.0); }, "0.000 0.000 1.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetTextColor(16777215.0); }, "1.000 1.000 1.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetTextColor(PDFRgb{255, 192, 203}); }, "1.000 0.753 0.796 rg", text},
        {[](PDFPrinter& q) { q.PDFSetLineColor(255.0); }, "1.000 0.000 0.000 RG", line},
        {[](PDFPrinter& q) { q.PDFSetLineColor("#0000ff"); }, "0.000 0.000 1.000 RG", line},
        {[](PDFPrinter& q) { q.PDFSetTextColor("#0F0"); }, "0.000 1.000 0.000 rg", text},
        {[](PDFPrinter& q) { q.PDFSetLineColor("#f80"); }, "1.000 0.533 0.000 RG", line},
        {[](PDFPrinter& q) { q.PDFSetDrawColor("#FF"); }, "0.000 0.000 1.000 rg", draw},
        {[](PDFPrinter& q) { q.PDFSetDrawColor(PDFRgb{0, 128, 0}); }, "0.000 0.502 0.000 rg", draw},
    };
    // Hex strings are #RRGGBB, and three digits double each one, so #f80 is ff8800 and its green
    // is 136 / 255 = 0.533. #FF gives blue, as though padded to 0000FF. Text and draw colours use
    // rg, line colours RG.
    for (const Case& c : cases) {
        c.set(*p);
        EXPECT_EQ(c.get(*p), c.op);
    }
    EXPECT_TRUE(prompter.shown.empty());

    // Without the leading # the code is refused with a message, and the text colour becomes black
    // rather than the green set before.
    p->PDFSetTextColor("00FF00");
    EXPECT_EQ(p->PDFGetTextColor(), "0.000 0.000 0.000 rg");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Code couleur HTMl invalide 00FF00.\r\nLa couleur utilisée sera le noir."));
    EXPECT_EQ(prompter.shown[0].title, "Couleur HTMl - Quillet 4.0");

    // Bad hex digits and numbers outside 0 to 16777215 throw instead, leaving the colour at black.
    EXPECT_THROW(p->PDFSetTextColor("#GG0000"), PDFError);
    EXPECT_THROW(p->PDFSetTextColor("#0G0"), PDFError);
    EXPECT_THROW(p->PDFSetTextColor(-1.0), PDFError);
    EXPECT_THROW(p->PDFSetLineColor(16777216.0), PDFError);
    EXPECT_EQ(p->PDFGetTextColor(), "0.000 0.000 0.000 rg");
}

TEST_F(PdfTest, ColouredTextIsWrappedInSaveAndRestore)
{
    Begin();
    p->PDFSetTextColor(255.0);
    p->PDFTextOut("ab", 10, 10);
    // The colour and q open the first line, and Q comes just before the closing marker.
    EXPECT_EQ(Content().first(), "q 1.000 0.000 0.000 rg ");
    EXPECT_EQ(Content()[Content().size() - 2], "Q");
}

TEST_F(PdfTest, WatermarkOnEveryPageLeavesTheTextSettingsAlone)
{
    Begin();
    p->PDFSetTextColor(255.0);
    // The watermark is drawn at the end of this page in pink, rotated 45 degrees, in /F3 at size
    // 50.
    p->PDFFiligran("TT");
    p->PDFEndPage();
    const QByteArray page1 = p->PageContent();
    EXPECT_TRUE(page1.contains("q 1.000 0.753 0.796 rg \r\n%DEBUT_TEXT/%\r\nBT\r\n0.70711 0.70711 -0.70711 0.70711 "));
    EXPECT_TRUE(page1.contains("/F3 50.00 Tf\r\n(TT) Tj"));
    // Drawing it puts back the caller's font and text colour.
    EXPECT_EQ(p->CurrentFontName(), "Helvetica");
    EXPECT_EQ(p->CurrentFontSize(), 10);
    EXPECT_EQ(p->PDFGetTextColor(), "1.000 0.000 0.000 rg");
    // A new page draws the watermark at its start, so later text on it follows the watermark.
    p->PDFNewPage();
    EXPECT_TRUE(p->PageContent().contains("(TT) Tj"));
    p->PDFTextOut("ab", 10, 10);
    // The user's text still uses red and /F2 at size 10. y is 842 less 10.
    EXPECT_TRUE(p->PageContent().endsWith("q 1.000 0.000 0.000 rg \r\n%DEBUT_TEXT/%\r\nBT\r\n11.00 832.00 Td\r\n"
                                          "/F2 10.00 Tf\r\n(ab) Tj\r\nET\r\nQ\r\n%FIN_TEXT/%\r\n"));
    const ParsedPdf d = Finish();
    // Once per page: page 1 at its end, page 2 at its start, although its end asks again.
    EXPECT_EQ(PageStream(d, 1).count("(TT) Tj"), 1);
    EXPECT_EQ(PageStream(d, 2).count("(TT) Tj"), 1);
}
