// Text links, link areas of images and shapes, and their annotations.
#include "PdfTestSupport.h"

#include <QTemporaryDir>

using namespace kx;
using namespace kx::pdftest;

// Checks how PDFLink writes text and records link rectangles, how image and shape calls record
// link areas, and how both become URI annotations on their page. Links are kept per page in memory
// and written into each page object when the document is finished, with targets escaped and turned
// into ASCII bytes. The tests also pin the rectangle geometry in points and the limits: a full
// link table throws PDFError, and links made before the first page are dropped.
TEST_F(PdfTest, TextLinkWritesUnderlinedTextAndCoversIt)
{
    Begin();
    const QString address = "www.example.com";
    const double width = std::floor(p->PDFGetStringWidth(address, "", 10));
    p->PDFLink(260, 70, address);
    const QList<QByteArray> lines = Content();
    EXPECT_EQ(lines.first(), "%DEBUT_LINK/%");
    EXPECT_EQ(lines.last(), "%FIN_LINK/%");
    // The text starts one point to the right of x, and 842 - 70 = 772 is its baseline.
    EXPECT_TRUE(lines.contains("261.00 772.00 Td"));
    EXPECT_TRUE(lines.contains("(www.example.com) Tj"));
    EXPECT_EQ(p->PageContent().count(" re f"), 1); // underlined
    EXPECT_FALSE(p->UnderlinePending());

    const auto links = p->PageLinks(1);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_DOUBLE_EQ(links[0].X, 261);       // where the text starts, margin included
    EXPECT_DOUBLE_EQ(links[0].Y, 772 + 10);  // a font size above the baseline
    EXPECT_DOUBLE_EQ(links[0].W, width);
    EXPECT_DOUBLE_EQ(links[0].H, 10 + 2.5 + 2); // down to below the underline
    EXPECT_EQ(links[0].Target, address);

    const ParsedPdf d = Finish();
    // The annotation rectangle runs from 782 down to 782 - 14.5 = 767.5.
    const QByteArray annot = "/Annots [<</Type /Annot /Subtype /Link /Rect [261 782 " + PDFPlainNumber(261 + width) +
                             " 767.5] /Border [0 0 0] /A <</S /URI /URI (www.example.com)>>>>\r\n]\r\n";
    EXPECT_TRUE(d.Body(d.size - 2).contains(annot)) << d.Body(d.size - 2).constData();
}

TEST_F(PdfTest, LinkTargetsAndEscaping)
{
    Begin();
    p->PDFLink(10, 20, "Home page", "http://example.com/");
    // A target of 0 makes the text itself the address.
    p->PDFLink(10, 40, "zero", "0");
    p->PDFLink(10, 60, "x", "a\\b(x)y");
    const auto links = p->PageLinks(1);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].Target, "http://example.com/");
    EXPECT_EQ(links[1].Target, "zero");
    const ParsedPdf d = Finish();
    EXPECT_TRUE(PageStream(d, 1).contains("(Home page) Tj"));
    // Backslash and parentheses in the address are escaped in the annotation.
    EXPECT_TRUE(d.bytes.contains("/URI (a\\\\b\\(x\\)y)>>"));
}

TEST_F(PdfTest, LinkAddressesAreWrittenAsTheBytesOfTheirText)
{
    Begin();
    const std::pair<QString, QByteArray> cases[] = {
        {"https://example.com/a?b=c&d=%20", "https://example.com/a?b=c&d=%20"},
        {QString::fromUtf8("https://example.com/straße"), "https://example.com/stra%C3%9Fe"},
        {QString::fromUtf8("http://example.com/€ 1"), "http://example.com/%E2%82%AC%201"},
        {QString::fromUtf8("http://пример.рф/"), "http://%D0%BF%D1%80%D0%B8%D0%BC%D0%B5%D1%80.%D1%80%D1%84/"},
    };
    double y = 20;
    // y advances by 20 before each link, which gives 40, 60, 80 and 100.
    for (const auto& c : cases) p->PDFLink(10, y += 20, "here", c.first);
    const ParsedPdf d = Finish();
    // Characters outside ASCII, and the space, become percent-encoded UTF-8 bytes, while a %20
    // already present is left alone.
    for (const auto& c : cases) EXPECT_TRUE(d.bytes.contains("/URI (" + c.second + ")>>")) << c.second.constData();
    // Nothing but printable ASCII in the annotations.
    const QByteArray page = d.Body(d.size - 2);
    for (const char ch : page) EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << int(ch);
}

TEST_F(PdfTest, LinksArePerPage)
{
    Begin();
    p->PDFLink(10, 20, "one");
    p->PDFLink(10, 40, "two");
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFLink(10, 20, "three");
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFLink(10, 20, "four");
    EXPECT_EQ(p->PageLinks(1).size(), 2u);
    EXPECT_EQ(p->PageLinks(2).size(), 1u);
    EXPECT_EQ(p->PageLinks(2)[0].Target, "three");
    // Page 3 has no links, so its page object gets no Annots entry.
    EXPECT_TRUE(p->PageLinks(3).empty());
    const ParsedPdf d = Finish();
    const int firstPage = d.size - 1 - 4;
    EXPECT_EQ(d.Body(firstPage).count("/Subtype /Link"), 2);
    EXPECT_EQ(d.Body(firstPage + 1).count("/Subtype /Link"), 1);
    EXPECT_FALSE(d.Body(firstPage + 2).contains("/Annots"));
    EXPECT_TRUE(d.Body(firstPage + 3).contains("(four)>>"));
}

TEST_F(PdfTest, LinkAreasOfShapesAndImages)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("i.jpg");
    ASSERT_TRUE(WriteAll(jpeg, MakeJpeg(QImage::Format_RGB32, 40, 20)));
    Begin();
    p->PDFDrawRectangle(100, 100, 50, 20, "http://r");
    // A zero height makes the ellipse's area square, 40 by 40.
    p->PDFDrawEllipse(200, 100, 40, 0, "http://e");
    p->PDFImage(jpeg, 300, 100, 30.7, 15.9, "http://i");
    // Shapes and images without a target record no area.
    p->PDFDrawRectangle(100, 200, 50, 20);
    p->PDFImage(jpeg, 300, 200, 30, 15);
    const auto links = p->PageLinks(1);
    ASSERT_EQ(links.size(), 3u);
    const double top = 842 - 100;
    EXPECT_EQ(std::make_tuple(links[0].X, links[0].Y, links[0].W, links[0].H, links[0].Target),
              std::make_tuple(100.0, top, 50.0, 20.0, QString("http://r")));
    EXPECT_EQ(std::make_tuple(links[1].X, links[1].Y, links[1].W, links[1].H),
              std::make_tuple(200.0, top, 40.0, 40.0));
    // A size of 30.7 by 15.9 is recorded as 30 by 15, in whole points.
    EXPECT_EQ(std::make_tuple(links[2].X, links[2].Y, links[2].W, links[2].H), std::make_tuple(300.0, top, 30.0, 15.0));
    EXPECT_FALSE(p->PageContent().contains("%DEBUT_LINK/%")); // areas write no text
    EXPECT_EQ(p->PDFGetTextColor(), "0 g");                   // and leave the text colour alone
}

TEST_F(PdfTest, LinkCoversItsTextInOtherUnits)
{
    p->PDFSetUnit(1); // millimetres
    p->PDFBeginDoc();
    p->PDFSetFont(0, 10, 0);
    p->PDFLink(20, 30, "ab");
    const double k = 72 / 25.4;
    const auto links = p->PageLinks(1);
    ASSERT_EQ(links.size(), 1u);
    // The one-unit text margin is added before converting, so X is 21 mm in points, while W is
    // already in points.
    EXPECT_DOUBLE_EQ(links[0].X, (1 + 20) * k);
    EXPECT_DOUBLE_EQ(links[0].W, 10); // the text's width in points
    EXPECT_DOUBLE_EQ(links[0].Y, 841.89 - 30 * k + 10);
}

TEST_F(PdfTest, LinkTableLimitIsAnErrorNotACrash)
{
    Begin();
    for (int i = 0; i < PDFPrinter::kMaxLinksPerPage; ++i) p->PDFLink(10, 20, "a");
    const QByteArray before = p->PageContent();
    // Once the table holds kMaxLinksPerPage entries, both a text link and a shape link throw, and
    // the page content stays as it was.
    EXPECT_THROW(p->PDFLink(10, 20, "a"), PDFError);
    EXPECT_THROW(p->PDFDrawRectangle(10, 20, 5, 5, "x"), PDFError);
    EXPECT_EQ(p->PageContent(), before);
    EXPECT_EQ(p->PageLinks(1).size(), static_cast<size_t>(PDFPrinter::kMaxLinksPerPage));
    p->PDFEndPage();
    p->PDFNewPage();
    p->PDFLink(10, 20, "a"); // a new page has room again
    EXPECT_EQ(p->PageLinks(2).size(), 1u);
    Finish();
}

TEST_F(PdfTest, LinksBeforeTheFirstPageAreIgnoredNotFatal)
{
    Points();
    p->PDFSetFont(0, 10, 0);
    // Before PDFBeginDoc there is no page to hold these links. They throw nothing, and page 1
    // starts empty.
    p->PDFLink(10, 20, "early", "http://example.com/");
    p->PDFDrawRectangle(10, 10, 20, 20, "http://example.com/");
    p->PDFBeginDoc();
    EXPECT_TRUE(p->PageLinks(1).empty());
    Finish();
}
