// Number texts, the Windows-1252 table and the widths read from font metric files.
#include "common/Checkers.h"
#include "PdfTestSupport.h"

#include "pdf/AfmMetrics.h"
#include "pdf/PDFNumber.h"
#include "pdf/WinAnsi.h"

#include <QDir>
#include <QTemporaryDir>

using namespace kx;
using namespace kx::pdftest;

// Checks the text forms numbers take in PDF output, the Windows-1252 and PDFDocEncoding
// conversions, and how glyph widths are read from AFM metric files and used by PDFPrinter. The
// free functions are checked against tables of cases. The printer tests use the PdfTest writer on
// the test font folder and check that the font list is sorted and stays fixed while a document is
// open, and that each font's width table is read from disk only once.
TEST(PdfNumber, FixedDecimalsRoundHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Halves round away from zero: 0.125 gives 0.13 and -2.5 gives -3. The double nearest 1.005
    // lies just below it, yet 1.01 is expected. 999.995 carries into a new digit, giving 1000.00.
    // A negative value that rounds to zero loses its sign (-0.001 gives 0.00), and 1e20 is written
    // out in full with no exponent.
    const Case cases[] = {
        {595.28, 2, "595.28"},     {0.5, 3, "0.500"},         {-12.345678, 5, "-12.34568"},
        {0.125, 2, "0.13"},        {-0.125, 2, "-0.13"},       {1.005, 2, "1.01"},
        {2.5, 0, "3"},             {-2.5, 0, "-3"},            {0.005, 2, "0.01"},
        {999.995, 2, "1000.00"},   {-0.001, 2, "0.00"},        {0, 2, "0.00"},
        {1e-7, 2, "0.00"},         {0.70710678, 5, "0.70711"}, {123456789.125, 2, "123456789.13"},
        {1e20, 2, "100000000000000000000.00"}, {192.0 / 255, 3, "0.753"}, {841.89 - 70, 2, "771.89"},
    };
    for (const Case& c : cases) EXPECT_EQ(PDFFormatNumber(c.value, c.decimals), QByteArray(c.text)) << c.value;
}

TEST(PdfNumber, PlainNumbersHaveNoExponentAndNoTrailingZeros)
{
    // The plain form drops trailing zeros and the point. 1e-7 is spelled out as 0.0000001, and 72
    // / 2.54 keeps 15 significant digits.
    EXPECT_EQ(PDFPlainNumber(595.28), "595.28");
    EXPECT_EQ(PDFPlainNumber(842), "842");
    EXPECT_EQ(PDFPlainNumber(0), "0");
    EXPECT_EQ(PDFPlainNumber(-3.25), "-3.25");
    EXPECT_EQ(PDFPlainNumber(1e-7), "0.0000001");
    EXPECT_EQ(PDFPlainNumber(1234567.125), "1234567.125");
    EXPECT_EQ(PDFPlainNumber(72 / 2.54), "28.3464566929134");
    EXPECT_EQ(PDFWholeNumber(-32768), "-32768");
}

TEST(PdfNumber, RoundEvenAndEscape)
{
    // Exact halves go to the even neighbour (28.5 to 28, 29.5 to 30, -2.5 to -2), while other
    // values round to the nearest whole number.
    const std::pair<double, double> cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {29.5, 30}, {28.5, 28}, {1.4, 1}, {-1.6, -2}};
    for (auto [v, r] : cases) EXPECT_EQ(PDFRoundEven(v), r) << v;
    // Backslash and both parentheses each get a backslash before them, so the text cannot end a
    // PDF string early.
    EXPECT_EQ(PDFEscapeText("a\\b(x)y"), "a\\\\b\\(x\\)y");
}

TEST(PdfWinAnsi, EncodesThroughItsOwnTable)
{
    // The check mark has no byte in the table and comes out as '?'.
    const QString text = QString::fromUtf8("Café “x” € ’ – ✓ A");
    EXPECT_EQ(ToWinAnsi(text), QByteArray("Caf\xE9 \x93x\x94 \x80 \x92 \x96 ? A"));
    // Every byte whose decoded code point is not U+FFFD must encode back to that same byte.
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = FromWinAnsiByte(static_cast<unsigned char>(b));
        if (cp == 0xFFFD) continue;
        EXPECT_EQ(static_cast<unsigned char>(WinAnsiByte(cp)), b) << b;
    }
    EXPECT_EQ(WinAnsiByte(0x81), '?'); // a C1 control has no byte of its own
    // Glyph names are looked up by byte. An unassigned byte and a control code below 32 give
    // nullptr, not an empty name.
    EXPECT_STREQ(WinAnsiGlyphName(0x27), "quotesingle");
    EXPECT_STREQ(WinAnsiGlyphName(0x60), "grave");
    EXPECT_STREQ(WinAnsiGlyphName(0x92), "quoteright");
    EXPECT_STREQ(WinAnsiGlyphName(0xE9), "eacute");
    EXPECT_STREQ(WinAnsiGlyphName(0x80), "Euro");
    EXPECT_EQ(WinAnsiGlyphName(0x81), nullptr);
    EXPECT_EQ(WinAnsiGlyphName(31), nullptr);
}

TEST(PdfWinAnsi, InformationStringsUsePdfDocEncoding)
{
    // The same characters get different bytes here than in Windows-1252, and the check mark again
    // becomes '?'.
    EXPECT_EQ(ToPdfDocEncoding(QString::fromUtf8("– € “x” é ’ Œ ✓")), QByteArray("\x85 \xA0 \x8Dx\x8E \xE9 \x90 \x96 ?"));
    EXPECT_EQ(ToPdfDocEncoding(QString::fromUtf8("a\u00ADb")), "a?b"); // no soft hyphen in that code page
}

TEST(PdfAfm, WidthsFollowGlyphNamesNotStandardCodes)
{
    const QByteArray afm = ReadAll(FixtureFonts() + "/Helvetica.afm");
    // With false, widths are placed by glyph name through the Windows-1252 table, so the file's
    // own C codes are ignored.
    const AfmWidthTable w = ParseAfmWidths(afm, false);
    EXPECT_EQ(w[' '], 250);
    EXPECT_EQ(w['\''], 200);  // quotesingle, not the quoteright at code 39
    EXPECT_EQ(w['`'], 150);   // grave, not the quoteleft at code 96
    EXPECT_EQ(w[0x92], 300);  // quoteright
    EXPECT_EQ(w[0x93], 400);  // quotedblleft
    EXPECT_EQ(w[0xE9], 550);  // eacute, an unencoded glyph of the file
    EXPECT_EQ(w[0x80], 700);  // Euro
    EXPECT_EQ(w[0xAA], 0);    // ordfeminine is not in the file (code 170 there is quotedblleft)
    EXPECT_EQ(w[10], 0);      // codes below 32 measure nothing
}

TEST(PdfAfm, SymbolicFontsKeepTheirOwnCodes)
{
    // With true, the file's C codes are used as they stand. 'c' has no entry, so its width is 0.
    const AfmWidthTable w = ParseAfmWidths(ReadAll(FixtureFonts() + "/Symbol.afm"), true);
    EXPECT_EQ(w['a'], 631);
    EXPECT_EQ(w['b'], 549);
    EXPECT_EQ(w['c'], 0);
}

TEST(PdfAfm, FirstMetricLineGivesTheBlankItsWidth)
{
    // Line endings mix LF and CR LF, and both are accepted.
    const QByteArray afm = "StartFontMetrics 4.1\nStartCharMetrics 1\r\nC 32 ; WX 278 ; N space ; B 0 0 0 0 ;\r\n"
                           "EndCharMetrics\n";
    const AfmWidthTable w = ParseAfmWidths(afm, false);
    EXPECT_EQ(w[' '], 278);
    EXPECT_EQ(w[0xA0], 278); // the no-break space is drawn with the same glyph
    EXPECT_EQ(w['a'], 0);
}

TEST(PdfAfm, RealCoreFontMetrics)
{
    const QString folder = PDFPrinter::DefaultAfmFolder();
    // Skips when the default folder holds no core metrics, so the test does not depend on the
    // machine.
    if (!QFile::exists(folder + "/Helvetica.afm")) KX_SKIP_WITHOUT("no core font metrics in " << folder.toStdString());
    PDFPrinter p;
    EXPECT_EQ(p.AfmFolderPath(), folder);
    EXPECT_EQ(p.FontList(), StandardFontNames());
    // 611 + 556 + 222 + 278 = 1667 thousandths of the size, and at size 10 that is 16.67.
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth("Tel.", "Helvetica", 10), 16.67); // 611 + 556 + 222 + 278
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth("'", "Helvetica", 1000), 191);
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth(QString::fromUtf8("’"), "Helvetica", 1000), 222);
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth(QString::fromUtf8("é€"), "Helvetica", 1000), 556 + 556);
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth("a", "Symbol", 1000), 631);
    EXPECT_DOUBLE_EQ(p.PDFGetStringWidth("a", "Courier-Bold", 1000), 600);
}

TEST_F(PdfTest, FontListTakesOnlyStandardNamesInSortedOrder)
{
    // The test folder gives four names in sorted order, and the folder path is kept.
    EXPECT_EQ(p->FontList(), QStringList({"Courier", "Helvetica", "Helvetica-Bold", "Symbol"}));
    EXPECT_EQ(p->AfmFolderPath(), FixtureFonts());

    QTemporaryDir empty;
    // An empty folder or a missing folder leaves both the list and the path as they were.
    p->PDFLoadAfm(empty.path());
    EXPECT_EQ(p->FontList().size(), 4);
    EXPECT_EQ(p->AfmFolderPath(), FixtureFonts());
    p->PDFLoadAfm(empty.path() + "/missing");
    EXPECT_EQ(p->FontList().size(), 4);

    // A folder with only Helvetica replaces both the list and the path.
    p->PDFLoadAfm(Fixture("afm-one"));
    EXPECT_EQ(p->FontList(), QStringList({"Helvetica"}));
    EXPECT_EQ(p->AfmFolderPath(), Fixture("afm-one"));
}

TEST_F(PdfTest, WidthTableIsReadOncePerFont)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(FixtureFonts() + "/Helvetica.afm", dir.filePath("Helvetica.afm")));
    PDFPrinter q(dir.path());
    // 'a' and 'b' are 500 units each, so 1000 × 10 / 1000 = 10.
    EXPECT_DOUBLE_EQ(q.PDFGetStringWidth("ab", "Helvetica", 10), 10);
    ASSERT_TRUE(QFile::remove(dir.filePath("Helvetica.afm")));
    // The file is gone, yet "abe" is still measured (15), so the table was kept from the first
    // read. Courier was never read, so it throws.
    EXPECT_DOUBLE_EQ(q.PDFGetStringWidth("abe", "Helvetica", 10), 15);
    EXPECT_THROW(q.PDFGetStringWidth("a", "Courier", 10), PDFError);
}

TEST_F(PdfTest, PathConfigurationMovesTheMetricsButNotTheList)
{
    // Only the place metrics come from moves. The four-name list stays, and Courier, which is not
    // in that folder, throws.
    p->PDFPathConfiguration(Fixture("afm-one"));
    EXPECT_EQ(p->FontList().size(), 4);
    EXPECT_DOUBLE_EQ(p->PDFGetStringWidth("a", "Helvetica", 10), 5);
    EXPECT_THROW(p->PDFGetStringWidth("a", "Courier", 10), PDFError);
}

TEST_F(PdfTest, FontListStaysFixedWhileADocumentIsOpen)
{
    QTemporaryDir only;
    ASSERT_TRUE(QFile::copy(FixtureFonts() + "/Helvetica.afm", only.filePath("Helvetica.afm")));
    const QStringList before = p->FontList();
    Begin();
    p->PDFLoadAfm(only.path());
    EXPECT_EQ(p->FontList(), before) << "text drawn so far names fonts by their place in the list";
    Finish();
    p->PDFLoadAfm(only.path());
    EXPECT_EQ(p->FontList(), QStringList{"Helvetica"});
}

TEST_F(PdfTest, NotANumberMarginIsHeldInRange)
{
    // A NaN margin is stored as 0 rather than passed on.
    p->PDFSetLeftMargin(std::nan(""));
    EXPECT_EQ(p->PDFGetLeftMargin(), 0);
}
