// Whole documents checked by the readers a user has: qpdf, pdftotext, pdffonts and pdfimages; and the
// same bytes under a locale that writes decimal commas.
#include "common/Checkers.h"
#include "PdfTestSupport.h"
#include "common/doubles/TestServices.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <clocale>
#include <locale>

using namespace kx;
using namespace kx::pdftest;

namespace {

// Helvetica.afm in the default folder stands for the whole set of core metrics, and SetUp skips
// when it is missing.
bool CoreFontsInstalled() { return QFile::exists(PDFPrinter::DefaultAfmFolder() + "/Helvetica.afm"); }

// Three pages: every font, links and rotated text; cells and shapes on an A5 landscape page; grey,
// RGB and CMYK images. Returns the bytes written to `path`.
QByteArray BuildFullDocument(const QString& path, const QString& folder)
{
    // Both JPEGs are made in the test's own folder, so each run starts from fresh images.
    const QString grey = folder + "/grey.jpg", rgb = folder + "/rgb.jpg";
    WriteAll(grey, MakeJpeg(QImage::Format_Grayscale8, 64, 32));
    WriteAll(rgb, MakeJpeg(QImage::Format_RGB32, 60, 40, true));

    RecordingPrompter prompter;
    // This printer is default-constructed, unlike the fixture printers, so the run depends on the
    // core metrics SetUp checks for.
    PDFPrinter p;
    p.SetPrompter(&prompter);
    p.PDFTitle(QString::fromUtf8("Test (all) \\ features – é"));
    p.PDFAuthor("Kestrix");
    EXPECT_TRUE(p.PDFFileName(path));
    p.PDFSetViewerPreferences(21);
    p.PDFFormatPage(0);
    p.PDFOrientation(1);
    p.PDFSetUnit(0);
    p.PDFSetZoomMode(150);
    p.PDFUseOutlines(true);
    p.PDFUseThumbs(true);
    // Set before PDFBeginDoc, the watermark applies from the first page on.
    p.PDFFiligran("SPECIMEN");
    p.PDFBeginDoc();

    // Page 1: text in every font
    p.PDFSetFont(0, 20, 2);
    p.PDFSetTextColor(0.0);
    p.PDFTextOut("Kestrix Toolkit test page 1", 60, 60);
    p.PDFSetFont(2, 12, 0);
    p.PDFSetTextColor("#0000C0");
    p.PDFTextOut(QString::fromUtf8("Café “quoted” – 100 € (net) \\ price"), 60, 90);
    double y = 120;
    for (int family = 0; family < 3; ++family) {
        for (int style : {0, 1, 2, 12}) {
            p.PDFSetFont(family, 11, style);
            // Each line names the font actually chosen, which pdftotext must later find, as in
            // Font Times-BoldItalic.
            p.PDFTextOut("Font " + p.CurrentFontName(), 60, y);
            y += 16;
        }
    }
    p.PDFSetFont(3, 11, 0);
    p.PDFTextOut("abgd", 60, y);
    p.PDFSetFont(4, 11, 12);
    p.PDFTextOut("3456", 60, y + 16);
    p.PDFSetFont(0, 10, 0);
    p.PDFSetTextColor(255.0);
    p.PDFLink(60, 380, "www.kestrix.example", "");
    p.PDFSetTextColor(0.0);
    p.PDFLink(0, 400, "Support page", "http://www.kestrix.example/support?a=(1)");
    // The rotation holds for the next text only.
    p.PDFSetRotation(30);
    p.PDFTextOut("Rotated text", 300, 500);
    p.PDFEndPage();

    // Page 2: cells and shapes
    p.PDFFormatPage(2);
    p.PDFOrientation(0);
    p.PDFNewPage();
    p.PDFSetFont(0, 10, 0);
    p.PDFSetBorder(1);
    p.PDFCell("Cells break long lines at blanks and keep each line inside its frame.", 40, 40, 150, 14);
    p.PDFSetAlignement(3);
    p.PDFSetBorder(2345);
    p.PDFCell("Full justification spreads the blanks of every line across the cell.", 220, 40, 150, 14);
    p.PDFSetAlignement(0);
    p.PDFSetFill(true);
    p.PDFSetDrawColor(PDFRgb{230, 230, 230});
    p.PDFSetBorder(0);
    p.PDFCell("Centred in grey", 40, 150, 150, 20);
    p.PDFSetFill(false);
    // Line colours 0, 60, 120 and 180 are numbers below 256, so only the red channel grows from
    // black.
    for (int style = 0; style < 4; ++style) {
        p.PDFSetLineStyle(style);
        p.PDFSetLineColor(style * 60.0);
        p.PDFDrawLineHor(400, 40 + style * 10, 150);
    }
    p.PDFSetLineStyle(0);
    p.PDFDrawLineVer(570, 40, 60);
    p.PDFDrawLine(400, 90, 550, 120);
    // Each draw mode gets one rectangle and one ellipse. Only mode 1's rectangle and mode 2's
    // ellipse carry links.
    for (int mode = 0; mode < 3; ++mode) {
        p.PDFSetDrawMode(mode);
        p.PDFSetDrawColor("#FFCC00");
        p.PDFDrawRectangle(40 + mode * 70, 200, 60, 40, mode == 1 ? "http://www.kestrix.example/rect" : "");
        p.PDFDrawEllipse(260 + mode * 70, 200, 60, 40, mode == 2 ? "http://www.kestrix.example/ellipse" : "");
    }
    p.PDFSetDrawMode(2);
    // Points come as a flat x, y list, here the three corners of a triangle.
    p.PDFDrawPolygon({480, 200, 560, 200, 520, 260});
    p.PDFSetTextColor(0.0);
    p.PDFTextOut("Shapes and cells", 40, 300);
    p.PDFEndPage();

    // Page 3: images
    p.PDFFormatPage(0);
    p.PDFOrientation(1);
    p.PDFNewPage();
    p.PDFSetFont(1, 10, 0);
    p.PDFTextOut("Images: grey, RGB and CMYK", 40, 40);
    // These are placed sizes. pdfimages reports pixel sizes instead, so this image still lists as
    // 64 by 32.
    p.PDFImage(grey, 40, 60, 128, 0, "http://www.kestrix.example/grey");
    p.PDFImage(rgb, 200, 60, 0, 0);
    p.PDFImage(Fixture("cmyk.jpg"), 300, 60, 96, 48);
    EXPECT_TRUE(p.PDFEndDoc());
    // Any message to the prompter means a fallback was taken, so each one fails the test.
    for (const auto& m : prompter.shown) ADD_FAILURE() << m.text.toStdString();
    // The bytes are read back from disk after PDFEndDoc has written the file.
    return ReadAll(path);
}

// Each test builds the full document again in SetUp, in its own temporary folder.
class PdfTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CoreFontsInstalled()) KX_SKIP_WITHOUT("core font metrics not installed (python-matplotlib-data)");
        path = dir.filePath("full.pdf");
        bytes = BuildFullDocument(path, dir.path());
        ASSERT_FALSE(bytes.isEmpty());
    }
    ToolResult Run(const QString& tool, const QStringList& args)
    {
        ToolResult r = RunTool(tool, args);
        // A missing tool fails here, but the result is still returned, with found false.
        if (!r.found) ADD_FAILURE() << tool.toStdString() << " missing";
        return r;
    }
    // A missing checker skips the test, except under CI, where it fails it.
    bool Have(const char* tool)
    {
        const bool found = !QStandardPaths::findExecutable(tool).isEmpty();
        if (!found && qgetenv("CI") == "true") ADD_FAILURE() << tool << " is not installed";
        return found;
    }

    TestServices services;
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
};

} // namespace

TEST_F(PdfTools, StructureIsConsistent)
{
    const ParsedPdf d = ParseAndCheck(bytes);
    // 31 objects in all, counting the unused slot 0.
    EXPECT_EQ(d.size, 1 + 1 + 6 + 14 + 2 + 3 + 3 + 1); // slot 0, info, streams, fonts, tree, resources,
                                                        // images, pages, catalog
}

TEST_F(PdfTools, QpdfFindsNothingToReport)
{
    if (!Have("qpdf")) KX_SKIP_WITHOUT("qpdf not installed");
    // Exit code 0 is not enough: the empty error output also rules out warnings.
    const ToolResult r = Run("qpdf", {"--check", path});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
}

TEST_F(PdfTools, PdftotextReturnsTheText)
{
    if (!Have("pdftotext")) KX_SKIP_WITHOUT("pdftotext not installed");
    // The "-" argument sends the text to standard output.
    const ToolResult r = Run("pdftotext", {"-enc", "UTF-8", path, "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString text = QString::fromUtf8(r.out);
    for (const char* expected :
         {"Kestrix Toolkit test page 1", "Café “quoted” – 100 € (net) \\ price", "Font Helvetica-BoldOblique",
          "Font Courier-Oblique", "Font Times-BoldItalic", "www.kestrix.example", "Support page", "Shapes and cells",
          "Centred in grey", "Images: grey, RGB and CMYK"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << r.out.constData();
    // pdftotext ends every page with a form feed, so the count is the page count.
    EXPECT_EQ(text.count('\f'), 3); // three pages
}

TEST_F(PdfTools, PdfinfoReadsTheInformation)
{
    if (!Have("pdfinfo")) KX_SKIP_WITHOUT("pdfinfo not installed");
    const ToolResult r = Run("pdfinfo", {"-enc", "UTF-8", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    // The title keeps its parentheses, backslash and accents, so the Info string was escaped and
    // encoded in a way readers decode back.
    EXPECT_TRUE(out.contains(QString::fromUtf8("Title:           Test (all) \\ features – é\n"))) << r.out.constData();
    EXPECT_TRUE(out.contains("Author:          Kestrix\n"));
    EXPECT_TRUE(out.contains("Pages:           3\n"));
}

TEST_F(PdfTools, PdffontsListsTheStandardFonts)
{
    if (!Have("pdffonts")) KX_SKIP_WITHOUT("pdffonts not installed");
    const ToolResult r = Run("pdffonts", {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString out = QString::fromUtf8(r.out);
    for (const QString& name : StandardFontNames()) {
        // The name is anchored at the row's start and followed by a blank, so Helvetica does not
        // also match the Helvetica-Bold row.
        const QStringList rows = out.split('\n').filter(QRegularExpression("^" + QRegularExpression::escape(name) + "\\s"));
        ASSERT_EQ(rows.size(), 1) << name.toStdString() << "\n" << r.out.constData();
        EXPECT_TRUE(rows[0].contains("Type 1")) << rows[0].toStdString();
        const bool symbolic = name == "Symbol" || name == "ZapfDingbats";
        // Text fonts name the WinAnsi encoding, while Symbol and ZapfDingbats keep their own.
        EXPECT_EQ(rows[0].contains("WinAnsi"), !symbolic) << rows[0].toStdString();
    }
}

TEST_F(PdfTools, PdfimagesListsTheImages)
{
    if (!Have("pdfimages")) KX_SKIP_WITHOUT("pdfimages not installed");
    const ToolResult r = Run("pdfimages", {"-list", path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const QStringList cols = line.simplified().split(' ');
        // Only rows of page 3 with more than eight columns are images, so header and rule lines
        // fall out.
        if (cols.size() > 8 && cols[0] == "3") rows << cols;
    }
    ASSERT_EQ(rows.size(), 3) << r.out.constData();
    // page num type width height color comp bpc enc
    const char* colours[] = {"gray", "rgb", "cmyk"};
    // The sizes are pixels, not the placed sizes, and the CMYK fixture is 16 by 8.
    const char* sizes[][2] = {{"64", "32"}, {"60", "40"}, {"16", "8"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][3], sizes[i][0]);
        EXPECT_EQ(rows[i][4], sizes[i][1]);
        EXPECT_EQ(rows[i][5], colours[i]);
        EXPECT_EQ(rows[i][8], "jpeg");
    }
}

TEST_F(PdfTools, SameBytesUnderADecimalCommaLocale)
{
    // setlocale with nullptr only reads the current setting. The string is copied because the next
    // call can overwrite it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) KX_SKIP_WITHOUT("locale de_DE.UTF-8 not installed");
    // The C locale, the C++ global locale and the Qt default are all switched, so any of the three
    // formatting paths would write commas.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().decimalPoint(), ",");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 0.5);
    EXPECT_STREQ(buf, "0,50"); // the C library writes commas now

    QTemporaryDir other;
    // A second folder keeps this build's images and file apart from those made in SetUp.
    const QByteArray german = BuildFullDocument(other.filePath("full.pdf"), other.path());

    // The locales are put back right after the build, before comparing, so the checks and later
    // tests run under the saved settings.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(savedQt);

    // Qt writes the same JPEG bytes for the same picture, so the two documents match byte for byte.
    EXPECT_EQ(german.size(), bytes.size());
    // Sizes are compared first for a short message. The full bytes follow, so any number written
    // with a comma shows up as a difference.
    EXPECT_EQ(german, bytes);
}
