// The document frame: objects, numbering, cross-reference table, information, pages and the file.
#include "PdfTestSupport.h"
#include "common/doubles/TestServices.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kx;
using namespace kx::pdftest;

namespace {

// Assembles a file the way the format is described, keeping its own offsets.
struct ExpectedPdf {
    // Checks the document frame written by PDFPrinter: the exact bytes of an empty document,
    // cross-reference offsets and stream lengths, how information values are escaped, the page
    // size kept per page, page counts before and after the end, and when the output file is
    // written and confirmed. ExpectedPdf builds expected bytes. Its Object calls must come in
    // object order, because each object's number is the current size of the offset list, and
    // Finish must come last. Most tests end with the fixture's Finish, which returns the parsed
    // file with object bodies by number. A failed file name is shown to turn every later call into
    // a no-op.
    QByteArray bytes;
    // Slot 0 holds a dummy offset, so the offset of object n sits at index n, matching the free
    // entry that starts the table.
    std::vector<qint64> offsets{0};

    // Appends a block and a CRLF. Object blocks already end in CRLF, so each object is followed by
    // an empty line.
    void Raw(const QByteArray& block) { bytes += block + "\r\n"; }
    void Object(const QList<QByteArray>& body)
    {
        const int n = static_cast<int>(offsets.size());
        // 14 is the length of the begin marker and its CRLF, so the recorded offset points at the
        // "n 0 obj" line. For the first object, after the 10-byte header, that gives 24.
        offsets.push_back(bytes.size() + 14);
        QByteArray block = "%DEBUT_OBJ/%\r\n" + QByteArray::number(n) + " 0 obj\r\n";
        for (const QByteArray& line : body) block += line + "\r\n";
        block += "endobj\r\n%FIN_OBJ/%\r\n";
        Raw(block);
    }
    void Finish()
    {
        // The table starts right after the last object, and startxref reports that position.
        const qint64 xref = bytes.size();
        const int size = static_cast<int>(offsets.size());
        QByteArray block = "xref\r\n0 " + QByteArray::number(size) + "\r\n0000000000 65535 f\r\n";
        // Each entry is ten digits padded with zeros, then generation 00000 and n for in use.
        // Entry 0 is the free head with 65535.
        for (int i = 1; i < size; ++i) block += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n\r\n";
        // Root is the last object written, the catalog, and Info is object 1 in every file this
        // builder makes.
        block += "trailer\r\n<< /Size " + QByteArray::number(size) + "\r\n/Root " + QByteArray::number(size - 1) +
                 " 0 R\r\n/Info 1 0 R\r\n>>\r\nstartxref\r\n" + QByteArray::number(xref) + "\r\n";
        Raw(block);
        Raw("%%EOF");
    }
};

} // namespace

TEST(PdfDocument, EmptyPageIsWrittenByteForByte)
{
    TestServices services; // clock fixed at 2026-01-02 03:04:05
    QTemporaryDir noFonts;
    // An empty font folder leaves the font list empty, so no font objects are written.
    PDFPrinter p(noFonts.path());
    EXPECT_TRUE(p.FontList().isEmpty());
    p.PDFBeginDoc();
    ASSERT_TRUE(p.PDFEndDoc());

    ExpectedPdf e;
    e.Raw("%PDF-1.3");
    // Both dates come from the fixed test clock, which keeps the bytes reproducible.
    e.Object({"<<", "/Producer ()", "/Author ()", "/CreationDate (D:20260102030405)", "/Creator ()", "/Keywords ()",
              "/Subject ()", "/Title ()", "/ModDate (D:20260102030405)", ">>"});
    // The page stream is empty, and its length is a separate object, 3, holding 0.
    e.Object({"<< /Length 3 0 R", " >>", "stream", "endstream"});
    e.Object({"0"});
    e.Object({"<< /Type /Pages", "/Kids [", "6 0 R", "]", "/Count 1", ">>"});
    e.Object({"<< /ProcSet [ /PDF /Text /ImageC]", "/XObject << ", ">>", "/Font << ", ">>", ">>"});
    e.Object({"<< /Type /Page", "/Parent 4 0 R", "/MediaBox [ 0 0 595.28 841.89]", "/Resources 5 0 R",
              "/Contents 2 0 R", ">>"});
    e.Object({"<<", "/Type /Catalog", "/Pages 4 0 R", "/OpenAction [6 0 R /Fit]", "/PageLayout /SinglePage", ">>"});
    e.Finish();
    // The whole file must match byte for byte. The two checks below pin the first offset and the
    // object count without relying on the builder.
    EXPECT_EQ(p.DocumentBytes(), e.bytes);
    EXPECT_TRUE(e.bytes.contains("0000000024 00000 n\r\n"));
    EXPECT_TRUE(e.bytes.contains("trailer\r\n<< /Size 8\r\n"));
    ParseAndCheck(p.DocumentBytes());
}

TEST_F(PdfTest, EveryOffsetAndLengthMatchesTheBytes)
{
    Begin();
    p->PDFTextOut(QString::fromUtf8("Première page (1)"), 50, 60);
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFDrawRectangle(10, 10, 100, 50);
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFLink(20, 30, "www.example.com");
    const ParsedPdf d = Finish();
    EXPECT_EQ(d.size, 18); // info, 3 x (stream + length), 4 fonts, tree, resources, 3 pages, catalog, plus slot 0
    EXPECT_EQ(d.offsets[1], 24);
    // The accented letter becomes a single byte, and the parentheses are escaped inside the
    // string.
    EXPECT_TRUE(PageStream(d, 1).contains("(Premi\xE8re page \\(1\\)) Tj"));
    EXPECT_TRUE(PageStream(d, 2).contains(" re s\r\n"));
    EXPECT_TRUE(PageStream(d, 3).contains("%DEBUT_LINK/%"));
    // Fonts follow the streams in list order, each with its resource name.
    EXPECT_EQ(d.Body(8), "<< /Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n/BaseFont /Courier\r\n"
                         "/Encoding /WinAnsiEncoding\r\n>>\r\n");
    EXPECT_TRUE(d.Body(11).contains("/BaseFont /Symbol\r\n"));
    EXPECT_FALSE(d.Body(11).contains("/Encoding")); // Symbol keeps its own encoding
    // Pages 14 to 16 follow the tree at 12 and the resources at 13, and the catalog closes the
    // file at 17.
    EXPECT_EQ(d.Body(12), "<< /Type /Pages\r\n/Kids [\r\n14 0 R\r\n15 0 R\r\n16 0 R\r\n]\r\n/Count 3\r\n>>\r\n");
    EXPECT_EQ(d.Body(13), "<< /ProcSet [ /PDF /Text /ImageC]\r\n/XObject << \r\n>>\r\n/Font << \r\n/F1 8 0 R \r\n"
                          "/F2 9 0 R \r\n/F3 10 0 R \r\n/F4 11 0 R \r\n>>\r\n>>\r\n");
}

TEST_F(PdfTest, InformationValuesAreEscapedAndEncoded)
{
    p->PDFTitle("a\\b(x)y");
    p->PDFAuthor(QString::fromUtf8("Müller (QA)"));
    p->PDFSubject(QString::fromUtf8("Test – 1"));
    p->PDFKeywords("k1 k2");
    p->PDFCreator("Kestrix");
    p->PDFProducer("Writer");
    p->PDFBeginDoc();
    const ParsedPdf d = Finish();
    // Backslash and parentheses get a backslash, and non-ASCII characters become single bytes. The
    // keys come in a fixed order whatever the order of the setter calls.
    EXPECT_EQ(d.Body(1), "<<\r\n/Producer (Writer)\r\n/Author (M\xFCller \\(QA\\))\r\n/CreationDate (D:20260102030405)\r\n"
                         "/Creator (Kestrix)\r\n/Keywords (k1 k2)\r\n/Subject (Test \x85 1)\r\n/Title (a\\\\b\\(x\\)y)\r\n"
                         "/ModDate (D:20260102030405)\r\n>>\r\n");
}

TEST_F(PdfTest, PageSizesFollowTheirFormatEntries)
{
    Points();
    p->PDFBeginDoc();
    // PDFNbPage reports 1 while pages are being added and only shows 4 once the document is
    // finished.
    EXPECT_EQ(p->PDFNbPage(), 1);
    p->PDFEndPage();
    p->PDFFormatPage(2); // A5 for page 2
    p->PDFOrientation(0);
    p->PDFNewPage();
    p->PDFEndPage();
    p->PDFFormatPage(3); // Letter for page 3
    p->PDFNewPage();
    p->PDFNewPage(); // no PDFEndPage: page 4 keeps the size of page 3
    EXPECT_EQ(p->PDFGetPageHeight(), 792);
    p->PDFDrawLineHor(10, 10, 20);
    EXPECT_EQ(p->PDFPageNumber(), 4);
    EXPECT_EQ(p->PDFNbPage(), 1);
    const ParsedPdf d = Finish();
    EXPECT_EQ(p->PDFNbPage(), 4);
    // Pages come just before the catalog, which is the last object, so page 1 is at size - 1 - 4.
    const int firstPage = d.size - 1 - 4;
    // Orientation 0, set before page 2, gives its A5 box a width larger than its height.
    const char* boxes[] = {"[ 0 0 595 842]", "[ 0 0 595 421]", "[ 0 0 612 792]", "[ 0 0 612 792]"};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(d.Body(firstPage + k).contains(boxes[k])) << k;
    // y 10 is measured from the top of the 792-point page, which gives 782.
    EXPECT_TRUE(PageStream(d, 4).contains("10.00 782.00 m"));
}

TEST_F(PdfTest, NbPageAndSecondBeginDoc)
{
    // -1 means that no document has been started.
    EXPECT_EQ(p->PDFNbPage(), -1);
    p->PDFBeginDoc();
    p->PDFNewPage();
    EXPECT_EQ(p->PDFNbPage(), 1);
    ASSERT_TRUE(p->PDFEndDoc());
    EXPECT_EQ(p->PDFNbPage(), 2);
    const QByteArray done = p->DocumentBytes();
    // A second PDFBeginDoc after a finished document does not start over. PDFEndDoc then returns
    // false and the finished bytes stay unchanged.
    p->PDFBeginDoc();
    p->PDFNewPage();
    EXPECT_FALSE(p->PDFEndDoc());
    EXPECT_EQ(p->DocumentBytes(), done);
}

TEST_F(PdfTest, FileIsWrittenWholeAtTheEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    ASSERT_TRUE(WriteAll(path, "earlier document"));
    ASSERT_TRUE(p->PDFFileName(path));
    EXPECT_EQ(p->PDFGetFileName(), path);
    Begin();
    p->PDFTextOut("ab", 10, 10);
    EXPECT_EQ(ReadAll(path), "earlier document"); // nothing replaced before the document is complete
    ASSERT_TRUE(p->PDFEndDoc());
    EXPECT_EQ(ReadAll(path), p->DocumentBytes());
    // No temporary or backup file is left beside the output.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.pdf"});
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(PdfTest, ConfirmationComesOnceAfterTheFileIsClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.pdf");
    bool fileThere = false;
    // When the message appears, the hook records whether the file already has bytes, which proves
    // that the confirmation follows the write.
    prompter.onShow = [&](const ShownMessage&) { fileThere = QFileInfo(path).size() > 0; };
    p->PDFFileName(path);
    p->PDFConfirm(true);
    p->PDFView(true);
    p->PDFBeginDoc();
    ASSERT_TRUE(p->PDFEndDoc());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8("Fichier PDF généré."));
    EXPECT_EQ(prompter.shown[0].title, QString::fromUtf8("Génération du Fichier PDF - Quillet 4.0"));
    // The confirmation carries no icon, unlike the critical file error.
    EXPECT_EQ(prompter.shown[0].icon, Icon::None);
    EXPECT_TRUE(fileThere);
}

TEST_F(PdfTest, FileThatCannotBeCreatedIsReportedAndLaterCallsDoNothing)
{
    // Both an empty path and a path inside a missing folder must fail.
    for (const QString& bad : {QString(), QStringLiteral("/nonexistent-folder/x/out.pdf")}) {
        // SetUp runs again, so each path starts with a fresh printer and an empty prompter.
        SetUp();
        prompter.shown.clear();
        EXPECT_FALSE(p->PDFFileName(bad));
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].icon, Icon::Critical);
        EXPECT_TRUE(prompter.shown[0].title.endsWith("Quillet 4.0"));
        EXPECT_TRUE(prompter.shown[0].text.contains(QString::fromUtf8("ne sera pas généré")));
        // After the failure every later call is a no-op: no content, no bytes, no page count, no
        // file for a new name and no second message.
        EXPECT_TRUE(p->Failed());
        Begin();
        p->PDFTextOut("ab", 10, 10);
        p->PDFDrawRectangle(1, 1, 5, 5);
        p->PDFNewPage();
        EXPECT_FALSE(p->PDFEndDoc());
        EXPECT_TRUE(p->DocumentBytes().isEmpty());
        EXPECT_TRUE(p->PageContent().isEmpty());
        EXPECT_EQ(p->PDFNbPage(), -1);
        EXPECT_FALSE(p->PDFFileName(QDir::tempPath() + "/later.pdf"));
        EXPECT_FALSE(QFile::exists(QDir::tempPath() + "/later.pdf"));
        EXPECT_EQ(prompter.shown.size(), 1u);
    }
}

TEST_F(PdfTest, BookmarksAreRecordedButNotWritten)
{
    Begin();
    p->PDFTextOut("ab", 10, 40);
    p->PDFSetBookmark("Start", 0);
    p->PDFSetBookmark("Here", 1, 99);
    ASSERT_EQ(p->Bookmarks().size(), 2u);
    // The first bookmark, given no position, gets Y 50 after text written at y 40. The second
    // keeps the 99 it was given.
    EXPECT_EQ(p->Bookmarks()[0].Y, 50);
    EXPECT_EQ(p->Bookmarks()[0].Page, 1);
    EXPECT_EQ(p->Bookmarks()[1].Y, 99);
    const ParsedPdf d = Finish();
    // Bookmarks are kept in memory only, and no outline tree reaches the file.
    EXPECT_FALSE(d.bytes.contains("/Outlines"));
}

TEST_F(PdfTest, CertificateSettingsGiveTheirCatalog)
{
    // Two fonts and one image, as a certificate with a logo.
    QTemporaryDir dir;
    // Copying two metric files into an empty folder makes them the only loaded fonts.
    ASSERT_TRUE(QFile::copy(FixtureFonts() + "/Helvetica.afm", dir.filePath("Helvetica.afm")));
    ASSERT_TRUE(QFile::copy(FixtureFonts() + "/Helvetica-Bold.afm", dir.filePath("Helvetica-Bold.afm")));
    const QString logo = dir.filePath("logo.jpg");
    ASSERT_TRUE(WriteAll(logo, MakeJpeg(QImage::Format_RGB32, 40, 20)));

    p->PDFTitle("Kestrix Locator System Validation Certificate");
    p->PDFFileName(dir.filePath("cert.pdf"));
    p->PDFLoadAfm(dir.path());
    p->PDFConfirm(false);
    p->PDFView(true);
    p->PDFSetViewerPreferences(21);
    p->PDFFormatPage(0);
    p->PDFOrientation(1);
    p->PDFSetUnit(0);
    p->PDFSetZoomMode(1);
    p->PDFSetLayoutMode(3);
    p->PDFUseOutlines(true);
    p->PDFUseThumbs(false);
    p->PDFBeginDoc();
    p->PDFSetFont(0, 10, 2);
    p->PDFSetTextColor(255.0);
    p->PDFTextOut("Tel.", 230, 40);
    p->PDFImage(logo, 380, 33, 200, 38, "http://www.example.com/product");
    const ParsedPdf d = Finish();

    // With the info as object 1, the stream as 2 and its length as 3, the fonts are 4 and 5. Then
    // come the tree at 6, the resources at 7, the image at 8, the page at 9 and the catalog at 10.
    EXPECT_TRUE(d.Body(4).contains("/BaseFont /Helvetica\r\n"));
    EXPECT_TRUE(d.Body(5).contains("/BaseFont /Helvetica-Bold\r\n"));
    EXPECT_TRUE(d.Body(6).startsWith("<< /Type /Pages\r\n/Kids [\r\n9 0 R\r\n"));
    EXPECT_TRUE(d.Body(8).startsWith("<</Type /XObject\r\n"));
    // The image's link covers it exactly: 842 - 33 = 809 at the top, 809 - 38 = 771 at the bottom,
    // and x from 380 to 380 + 200.
    EXPECT_TRUE(d.Body(9).startsWith("<< /Type /Page\r\n/Parent 6 0 R\r\n/MediaBox [ 0 0 595 842]\r\n/Resources 7 0 R\r\n"
                                     "/Annots [<</Type /Annot /Subtype /Link /Rect [380 809 580 771] /Border [0 0 0] "
                                     "/A <</S /URI /URI (http://www.example.com/product)>>>>\r\n]\r\n/Contents 2 0 R\r\n"));
    // These settings give FitH, UseOutlines and both hide flags, and no PageLayout entry is
    // written.
    EXPECT_EQ(d.Body(10), "<<\r\n/Type /Catalog\r\n/Pages 6 0 R\r\n/OpenAction [9 0 R /FitH null]\r\n"
                          "/PageMode /UseOutlines\r\n/ViewerPreferences<<\r\n/HideMenubar true\r\n/HideToolbar true\r\n"
                          ">>\r\n>>\r\n");
    // With confirmation turned off, no message is shown.
    EXPECT_TRUE(prompter.shown.empty());
}
