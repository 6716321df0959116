// Units, page formats, orientation, margins and the viewer settings in the catalog.
#include "PdfTestSupport.h"
#include "common/doubles/TestServices.h"

using namespace kx;
using namespace kx::pdftest;

namespace {
// Checks PDFPrinter's page setup: unit, page format and orientation codes, margins, and the
// current position, each rounded half to even and held in the 16-bit range. It also checks the
// catalog entries the viewer settings write. Every bad code falls back to a default and shows one
// message, whose text and title are read back from the recording prompter. The viewer settings run
// in a fresh printer for each case through CatalogTail, which writes an empty document and returns
// its catalog from /OpenAction on. kCrLf joins the two lines of each message.
const QString kCrLf = QStringLiteral("\r\n");
}

TEST_F(PdfTest, UnitsAndTheirNames)
{
    EXPECT_EQ(p->PDFGetUnit(), "cm");
    const std::pair<int, const char*> units[] = {{0, "pt"}, {1, "mm"}, {2, "cm"}};
    for (auto [code, name] : units) {
        p->PDFSetUnit(code);
        EXPECT_EQ(p->PDFGetUnit(), name);
    }
    // The unit is set to points first, so the fall back to centimetres after code 5 is a visible
    // change.
    p->PDFSetUnit(0);
    p->PDFSetUnit(5);
    EXPECT_EQ(p->PDFGetUnit(), "cm");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Code unité de mesure incorrect : 5.") + kCrLf +
                                          QString::fromUtf8("L'Unité de Mesure utilisée sera le centimètre."));
    EXPECT_EQ(prompter.shown[0].title, QString::fromUtf8("Code Unité de Mesure - Quillet 4.0"));
    EXPECT_EQ(prompter.shown[0].icon, Icon::Critical);
    // With no font size set yet, the text height is 0.
    EXPECT_DOUBLE_EQ(p->PDFTextHeight(), 0); // no font size yet
}

TEST_F(PdfTest, PageFormatsAndOrientation)
{
    const std::tuple<int, double, double> formats[] = {
        {0, 595.28, 841.89}, {1, 841.89, 1190.55}, {2, 420.94, 595.28}, {3, 612, 792}, {4, 612, 1008}};
    for (auto [code, w, h] : formats) {
        p->PDFFormatPage(code);
        EXPECT_EQ(p->PDFGetPageWidth(), w);
        EXPECT_EQ(p->PDFGetPageHeight(), h);
    }
    EXPECT_TRUE(prompter.shown.empty());

    // Code 9 falls back to A4 and adds the first recorded message.
    p->PDFFormatPage(9);
    EXPECT_EQ(p->PDFGetPageWidth(), 595.28);
    EXPECT_EQ(Texts().value(0), QString::fromUtf8("Code format de page incorrect : 9.") + kCrLf +
                                    QString::fromUtf8("Le Format de page utilisé sera le format A4."));
    EXPECT_EQ(prompter.shown[0].title, "Format de Page - Quillet 4.0");

    // Custom sizes come as a two-value array or a QVariant list, while a QVariant holding an int
    // is read as a format code.
    p->PDFFormatPage(std::array<double, 2>{100.5, 200.25});
    EXPECT_EQ(p->PDFGetPageHeight(), 200.25);
    p->PDFFormatPage(QVariant(QVariantList{300.0, 400.0}));
    EXPECT_EQ(p->PDFGetPageWidth(), 300);
    p->PDFFormatPage(QVariant(3));
    EXPECT_EQ(p->PDFGetPageWidth(), 612);
    EXPECT_EQ(prompter.shown.size(), 1u);
    // A short inside a QVariant is refused even though it holds 0, so A4 is set and a second
    // message is shown.
    p->PDFFormatPage(QVariant::fromValue<short>(0)); // a 16-bit code is not a format code
    EXPECT_EQ(p->PDFGetPageWidth(), 595.28);
    EXPECT_EQ(Texts().value(1), QString::fromUtf8("Code format de page incorrect : 0.") + kCrLf +
                                    QString::fromUtf8("Le Format de page utilisé sera le format A4"));

    // Code 0 swaps width and height on every call and rounds them to whole points, so 595.28 ×
    // 841.89 becomes 842 × 595 and then 595 × 842. Code 1 leaves portrait as it is.
    p->PDFOrientation(0);
    EXPECT_EQ(p->PDFGetPageWidth(), 842);
    EXPECT_EQ(p->PDFGetPageHeight(), 595);
    p->PDFOrientation(0);
    EXPECT_EQ(p->PDFGetPageWidth(), 595);
    EXPECT_EQ(p->PDFGetPageHeight(), 842);
    p->PDFOrientation(1);
    EXPECT_EQ(p->PDFGetPageWidth(), 595);
    p->PDFOrientation(7);
    EXPECT_EQ(Texts().value(2), QString::fromUtf8("Code orientation de page incorrect : 7.") + kCrLf +
                                    QString::fromUtf8("L'Orientation de la page sera le mode portrait."));
    EXPECT_EQ(prompter.shown[2].title, "Type d'Orientation de Page - Quillet 4.0");
    // Explicit sizes are stored without rounding.
    p->PDFPageWidth(300);
    p->PDFPageHeight(400.5);
    EXPECT_EQ(p->PDFGetPageWidth(), 300);
    EXPECT_EQ(p->PDFGetPageHeight(), 400.5);
}

TEST_F(PdfTest, LandscapeOrientationReachesTheMediaBox)
{
    p->PDFOrientation(0);
    p->PDFBeginDoc();
    const ParsedPdf d = Finish();
    // Object size - 2 is read as the page object carrying the MediaBox.
    EXPECT_TRUE(d.Body(d.size - 2).contains("/MediaBox [ 0 0 842 595]"));
}

TEST_F(PdfTest, MarginsAreWholeNumbers)
{
    EXPECT_EQ(p->PDFGetLeftMargin(), 1);
    EXPECT_EQ(p->PDFGetCellMargin(), 3);
    // Margins round half to even: 2.5 becomes 2 and 3.5 becomes 4.
    p->PDFSetLeftMargin(2.5);
    EXPECT_EQ(p->PDFGetLeftMargin(), 2);
    p->PDFSetLeftMargin(3.5);
    EXPECT_EQ(p->PDFGetLeftMargin(), 4);
    // A right or bottom margin of -1 copies the left or top margin.
    p->PDFSetMargins(10, 20, -1, -1);
    EXPECT_EQ(p->PDFGetLeftMargin(), 10);
    EXPECT_EQ(p->PDFGetTopMargin(), 20);
    EXPECT_EQ(p->PDFGetRightMargin(), 10);
    EXPECT_EQ(p->PDFGetBottomMargin(), 20);
    p->PDFSetMargins(1, 2, 3, 4);
    EXPECT_EQ(p->PDFGetRightMargin(), 3);
    EXPECT_EQ(p->PDFGetBottomMargin(), 4);
    p->PDFSetRightMargin(7.4);
    // Out-of-range values are clamped to 32767 and -32768, a 16-bit integer's bounds.
    p->PDFSetTopMargin(1e9);
    p->PDFSetBottomMargin(-1e9);
    p->PDFSetCellMargin(5.5);
    EXPECT_EQ(p->PDFGetRightMargin(), 7);
    EXPECT_EQ(p->PDFGetTopMargin(), 32767);
    EXPECT_EQ(p->PDFGetBottomMargin(), -32768);
    EXPECT_EQ(p->PDFGetCellMargin(), 6);
}

TEST_F(PdfTest, CurrentPositionRoundsToEven)
{
    Begin();
    // The line's start sets the position: 2.5 rounds to 2 and 3.5 to 4. A huge x is clamped to
    // 32767.
    p->PDFDrawLineHor(2.5, 3.5, 0);
    EXPECT_EQ(p->PDFGetX(), 2);
    EXPECT_EQ(p->PDFGetY(), 4);
    p->PDFDrawLineHor(1e8, 1, 0);
    EXPECT_EQ(p->PDFGetX(), 32767);
}

namespace {

// The catalog lines after "/Pages", for the given settings.
QByteArray CatalogTail(const std::function<void(PDFPrinter&)>& settings)
{
    // Each call builds its own printer, so settings from one case cannot leak into the next.
    TestServices services;
    RecordingPrompter prompter;
    PDFPrinter p(FixtureFonts());
    p.SetPrompter(&prompter);
    settings(p);
    p.PDFBeginDoc();
    EXPECT_TRUE(p.PDFEndDoc());
    const ParsedPdf d = ParseAndCheck(p.DocumentBytes());
    const QByteArray body = d.Body(d.CatalogNumber());
    // The returned tail starts at /OpenAction and runs to the catalog's end.
    const qint64 from = body.indexOf("/OpenAction");
    return body.mid(from);
}

} // namespace

TEST(PdfViewerSettings, ZoomModes)
{
    // No call or 0 gives /Fit, 1 gives /FitH, and 2 gives zoom 1. Any other value is read as a
    // percentage with two decimals, so 150 gives 1.50, -50 gives -0.50 and 3 gives 0.03.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {std::nullopt, "[10 0 R /Fit]"}, {0, "[10 0 R /Fit]"},          {1, "[10 0 R /FitH null]"},
        {2, "[10 0 R /XYZ null null 1]"}, {150, "[10 0 R /XYZ null null 1.50]"},
        {-50, "[10 0 R /XYZ null null -0.50]"}, {3, "[10 0 R /XYZ null null 0.03]"},
    };
    for (const auto& [zoom, action] : cases) {
        const QByteArray tail = CatalogTail([&](PDFPrinter& p) {
            if (zoom) p.PDFSetZoomMode(*zoom);
        });
        EXPECT_TRUE(tail.startsWith("/OpenAction " + QByteArray(action) + "\r\n")) << tail.constData();
    }
}

TEST(PdfViewerSettings, LayoutModes)
{
    // Codes 0 to 2 each name a layout, 3 writes no layout line, and -1 and 4 fall back to
    // SinglePage.
    const std::pair<int, const char*> cases[] = {{0, "/PageLayout /SinglePage\r\n"},   {1, "/PageLayout /OneColumn\r\n"},
                                                 {2, "/PageLayout /TwoColumnLeft\r\n"}, {3, ""},
                                                 {-1, "/PageLayout /SinglePage\r\n"},   {4, "/PageLayout /SinglePage\r\n"}};
    for (auto [mode, line] : cases) {
        const QByteArray tail = CatalogTail([&](PDFPrinter& p) { p.PDFSetLayoutMode(mode); });
        // Skips the /OpenAction line, so only the lines after it are compared.
        const QByteArray rest = tail.mid(tail.indexOf("\r\n") + 2);
        EXPECT_EQ(rest, QByteArray(line) + ">>\r\n") << mode;
    }
    RecordingPrompter prompter;
    PDFPrinter p(FixtureFonts());
    p.SetPrompter(&prompter);
    // A bad code is stored as 0 and shows one message.
    p.PDFSetLayoutMode(-1);
    EXPECT_EQ(p.PDFGetLayoutMode(), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Layout incorrect : -1.\r\nLe Layout utilisé sera le layout simple."));
    EXPECT_EQ(prompter.shown[0].title, "Layout Mode - Quillet 4.0");
}

TEST(PdfViewerSettings, PageModeAppearsOnce)
{
    // With both set, only the outlines mode is written.
    const QByteArray both = CatalogTail([](PDFPrinter& p) {
        p.PDFUseThumbs(true);
        p.PDFUseOutlines(true);
    });
    EXPECT_EQ(both.count("/PageMode"), 1);
    EXPECT_TRUE(both.contains("/PageMode /UseOutlines\r\n"));
    const QByteArray thumbs = CatalogTail([](PDFPrinter& p) { p.PDFUseThumbs(true); });
    EXPECT_TRUE(thumbs.contains("/PageMode /UseThumbs\r\n"));
    const QByteArray none = CatalogTail([](PDFPrinter&) {});
    EXPECT_FALSE(none.contains("/PageMode"));
}

TEST(PdfViewerSettings, ViewerPreferenceDigits)
{
    // The lines always come in one fixed order, whatever order the digits have. -12 gives the same
    // lines as 21, while 0 and 7 give an empty dictionary.
    const std::pair<int, const char*> cases[] = {
        {123456, "/HideMenubar true\r\n/HideToolbar true\r\n/HideWindowUI true\r\n/DisplayDocTitle true\r\n"
                 "/CenterWindow true\r\n/FitWindow true\r\n"},
        {21, "/HideMenubar true\r\n/HideToolbar true\r\n"},
        {-12, "/HideMenubar true\r\n/HideToolbar true\r\n"},
        {0, ""},
        {7, ""},
        {5545, "/CenterWindow true\r\n/FitWindow true\r\n"},
    };
    for (auto [prefs, lines] : cases) {
        const QByteArray tail = CatalogTail([&](PDFPrinter& p) { p.PDFSetViewerPreferences(prefs); });
        EXPECT_TRUE(tail.endsWith("/ViewerPreferences<<\r\n" + QByteArray(lines) + ">>\r\n>>\r\n")) << prefs;
    }
    // Without the call, no preferences dictionary is written at all.
    EXPECT_FALSE(CatalogTail([](PDFPrinter&) {}).contains("/ViewerPreferences"));
}
