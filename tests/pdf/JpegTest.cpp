// The JPEG reader and the placement of images.
#include "PdfTestSupport.h"

#include "pdf/JpegReader.h"

#include <QTemporaryDir>

using namespace kx;
using namespace kx::pdftest;

namespace {

// Offset of the first segment with this marker byte, walking from the start of the file.
qsizetype FindSegment(const QByteArray& b, int marker)
{
    // Tests ReadJpeg on images generated at known sizes and on copies changed byte by byte, then
    // the placement of JPEG files through PDFPrinter. FindSegment walks the header segments to
    // find a marker, and Patched changes one byte of a copy, so each refusal case differs from a
    // valid file in one known place. The reader must return size, colour space and density unit,
    // report a separate fault for each kind of bad input, and stay within the data. The printer
    // must refuse bad names and files with one critical message, and place good images at
    // requested or derived sizes.
    qsizetype p = 2;
    // Each segment is FF, the marker byte and a two-byte big-endian length that counts itself, so
    // a segment of length 16 at offset 2 moves p to 20. Fill bytes and scan data are not stepped
    // over, so only header segments before the scan can be found this way.
    while (p + 3 < b.size()) {
        if (static_cast<unsigned char>(b[p + 1]) == marker) return p;
        p += 2 + (static_cast<unsigned char>(b[p + 2]) << 8) + static_cast<unsigned char>(b[p + 3]);
    }
    // Returns -1 when the walk runs off the data without meeting the marker.
    return -1;
}

QByteArray Patched(QByteArray b, qsizetype at, int value)
{
    // The copy is taken by value, so the caller's bytes stay intact.
    b[at] = static_cast<char>(value);
    return b;
}

// This is the final line shared by the image refusal messages below.
const QString kCannot = QStringLiteral("Impossible d'inclure l'image dans le fichier PDF.");
const QString kNotJpeg = QStringLiteral("Fichier image non JPEG.\r\n") + kCannot;
const QString kMarkers = QStringLiteral("Marqueur de début JPEG ou marqueur de fin JPEG non valide.\r\n") + kCannot;

} // namespace

TEST(PdfJpeg, ReadsSizeAndColourSpace)
{
    const QByteArray rgb = MakeJpeg(QImage::Format_RGB32, 40, 20);
    JpegReadResult r = ReadJpeg(rgb);
    ASSERT_EQ(r.Fault, JpegFault::None);
    EXPECT_EQ(r.Info.Width, 40);
    EXPECT_EQ(r.Info.Height, 20);
    EXPECT_EQ(r.Info.ColorSpace, "DeviceRGB");
    EXPECT_EQ(r.Info.BitsPerComponent, 8);
    EXPECT_EQ(r.Info.Filter, "DCTDecode");
    // The reader keeps the whole file as the image data, and its size as FileSize.
    EXPECT_EQ(r.Info.Data, rgb);
    EXPECT_EQ(r.Info.FileSize, rgb.size());
    EXPECT_FALSE(r.Info.DensityUnit.isEmpty());
    EXPECT_FALSE(r.Info.AdobeInverted);

    r = ReadJpeg(MakeJpeg(QImage::Format_Grayscale8, 33, 17));
    ASSERT_EQ(r.Fault, JpegFault::None);
    EXPECT_EQ(r.Info.ColorSpace, "DeviceGray");
    EXPECT_EQ(r.Info.Width, 33);

    const QByteArray progressive = MakeJpeg(QImage::Format_RGB32, 24, 30, true);
    // 0xC2 marks a progressive frame, and this check makes sure the generated file really is one.
    ASSERT_GE(FindSegment(progressive, 0xC2), 0);
    r = ReadJpeg(progressive);
    ASSERT_EQ(r.Fault, JpegFault::None);
    EXPECT_EQ(r.Info.Height, 30);

    // The CMYK fixture carries the inverted flag, which later shows up as a Decode array in the
    // image object.
    r = ReadJpeg(ReadAll(Fixture("cmyk.jpg")));
    ASSERT_EQ(r.Fault, JpegFault::None);
    EXPECT_EQ(r.Info.ColorSpace, "DeviceCMYK");
    EXPECT_EQ(r.Info.Width, 16);
    EXPECT_EQ(r.Info.Height, 8);
    EXPECT_TRUE(r.Info.AdobeInverted);
}

TEST(PdfJpeg, DensityUnits)
{
    const QByteArray jpeg = MakeJpeg(QImage::Format_RGB32, 40, 20);
    // In a JFIF APP0 segment the units byte is at offset 11 from the marker: two marker bytes, two
    // length bytes, five identifier bytes and two version bytes come first.
    const qsizetype app0 = FindSegment(jpeg, 0xE0);
    ASSERT_GE(app0, 0);
    const std::pair<int, const char*> units[] = {{0, "Dots"}, {1, "Dots/inch (DPI)"}, {2, "Dots/cm"}};
    for (auto [u, text] : units) EXPECT_EQ(ReadJpeg(Patched(jpeg, app0 + 11, u)).Info.DensityUnit, text);
    // Unit 3 is refused, and the byte is kept in UnitByte so the message can name it.
    const JpegReadResult bad = ReadJpeg(Patched(jpeg, app0 + 11, 3));
    EXPECT_EQ(bad.Fault, JpegFault::DensityUnit);
    EXPECT_EQ(bad.UnitByte, 3);
}

TEST(PdfJpeg, RejectsWhatAViewerCouldNotShow)
{
    const QByteArray jpeg = MakeJpeg(QImage::Format_RGB32, 40, 20);
    const qsizetype sof = FindSegment(jpeg, 0xC0);
    const qsizetype sos = FindSegment(jpeg, 0xDA);
    ASSERT_GE(sof, 0);
    ASSERT_GT(sos, sof);
    QByteArray trailing = jpeg + "xx";
    QByteArray zeros(250, '\0');
    QByteArray longSegment = jpeg;
    longSegment[sof + 2] = static_cast<char>(0x7F); // frame header running past the end of the file
    QByteArray noMarker = jpeg;
    noMarker[sof] = 0x12; // where a marker must start there is none

    // A file shorter than 250 bytes is NotJpeg, while 250 zero bytes reach the marker check. A bad
    // start marker, or bytes after the end marker, give Markers. Each header defect gives NotJpeg.
    const std::pair<QByteArray, JpegFault> cases[] = {
        {jpeg.left(249), JpegFault::NotJpeg},
        {QByteArray(), JpegFault::NotJpeg},
        {zeros, JpegFault::Markers},
        {Patched(jpeg, 1, 0xD9), JpegFault::Markers},
        {trailing, JpegFault::Markers},
        {Patched(jpeg, sof + 1, 0xC9), JpegFault::NotJpeg},  // only an arithmetic-coded frame
        {Patched(jpeg, sof + 4, 12), JpegFault::NotJpeg},    // 12-bit precision
        {Patched(jpeg, sof + 9, 2), JpegFault::NotJpeg},     // two components
        {Patched(Patched(jpeg, sof + 7, 0), sof + 8, 0), JpegFault::NotJpeg}, // no width
        {Patched(jpeg, sos + 1, 0xDB), JpegFault::NotJpeg},  // no scan found inside the file
        {longSegment, JpegFault::NotJpeg},
        {noMarker, JpegFault::NotJpeg},
    };
    int i = 0;
    for (const auto& [bytes, fault] : cases) EXPECT_EQ(ReadJpeg(bytes).Fault, fault) << "case " << i++;
}

TEST(PdfJpeg, FillBytesBeforeAMarkerAreSkipped)
{
    const QByteArray jpeg = MakeJpeg(QImage::Format_RGB32, 40, 20);
    const qsizetype sof = FindSegment(jpeg, 0xC0);
    // Three extra FF bytes before the frame marker are padding and must not change the result.
    const QByteArray filled = jpeg.left(sof) + QByteArray(3, '\xFF') + jpeg.mid(sof);
    const JpegReadResult r = ReadJpeg(filled);
    ASSERT_EQ(r.Fault, JpegFault::None);
    EXPECT_EQ(r.Info.Width, 40);
}

TEST(PdfJpeg, NeverReadsPastTheFile)
{
    // Every cut of the headers, padded to the smallest size and closed with an end marker.
    const QByteArray jpeg = MakeJpeg(QImage::Format_RGB32, 40, 20);
    const qsizetype sos = FindSegment(jpeg, 0xDA);
    // n covers every prefix up to four bytes into the scan header. A 300-byte tail keeps the file
    // above 250 bytes, so the marker walk is reached, while an empty tail also tests short files.
    for (qsizetype n = 2; n <= sos + 4; ++n) {
        for (const QByteArray& tail : {QByteArray(), QByteArray(300, '\xFF'), QByteArray(300, '\0')}) {
            QByteArray b = jpeg.left(n) + tail;
            b += "\xFF\xD9";
            const JpegReadResult r = ReadJpeg(b);
            // A prefix ending before the scan marker cannot hold a full header, so a fault is
            // required. Longer prefixes only have to return.
            if (n <= sos) {
                EXPECT_NE(r.Fault, JpegFault::None) << n;
            }
        }
    }
}

TEST_F(PdfTest, ImageNamesAndFilesThatAreRefused)
{
    QTemporaryDir dir;
    const QByteArray jpeg = MakeJpeg(QImage::Format_RGB32, 40, 20);
    // The uppercase extension is refused by its name, although the bytes are a valid image.
    WriteAll(dir.filePath("logo.JPG"), jpeg);
    WriteAll(dir.filePath("small.jpg"), jpeg.left(249));
    WriteAll(dir.filePath("zeros.jpg"), QByteArray(250, '\0'));
    const qsizetype app0 = FindSegment(jpeg, 0xE0);
    WriteAll(dir.filePath("unit.jpg"), Patched(jpeg, app0 + 11, 3));
    Begin();

    const std::pair<QString, QString> cases[] = {
        {dir.filePath("logo.JPG"), QString::fromUtf8("Format d'image non supportée.\r\nSeule les images de types JPG sont "
                                                     "supportées.\r\n") + kCannot},
        {"nodot", QString::fromUtf8("Le fichier image nodot ne possède pas d'extension.\r\n") + kCannot},
        {dir.filePath("a.b/photojpg"), kNotJpeg}, // passes the name test, then no such file
        {dir.filePath("missing.jpg"), kNotJpeg},
        {dir.filePath("small.jpg"), kNotJpeg},
        {dir.filePath("zeros.jpg"), kMarkers},
        {dir.filePath("unit.jpg"), QString::fromUtf8("Erreur de résolution d'image , l'Opcode est 3.\r\n"
                                                     "Les Opcodes valides sont  0, 1, 2.\r\n") + kCannot},
    };
    for (const auto& [file, message] : cases) {
        prompter.shown.clear();
        // Each refusal returns an empty size, shows one critical message and leaves the width
        // query at 0.
        EXPECT_TRUE(p->PDFImage(file, 10, 10, 0, 0).isEmpty());
        ASSERT_EQ(prompter.shown.size(), 1u) << file.toStdString();
        EXPECT_EQ(prompter.shown[0].text, message);
        EXPECT_EQ(prompter.shown[0].title, "Fichier Image - Quillet 4.0");
        EXPECT_EQ(prompter.shown[0].icon, Icon::Critical);
        EXPECT_EQ(p->PDFImageWidth(file), 0);
    }
    // No refused file writes to the page or adds an image object.
    EXPECT_TRUE(p->PageContent().isEmpty());
    const ParsedPdf d = Finish();
    EXPECT_FALSE(d.bytes.contains("/ImgJPEG"));
}

TEST_F(PdfTest, ImagePlacementAndSizes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("logo.jpeg");
    ASSERT_TRUE(WriteAll(file, MakeJpeg(QImage::Format_RGB32, 400, 200)));
    // Unit 0 with the default page gives a height of 841.89, so the image bottom lands at 841.89 -
    // 33 - 38 = 770.89.
    p->PDFSetUnit(0);
    p->PDFBeginDoc();
    p->PDFSetFont(0, 10, 0);

    EXPECT_EQ(p->PDFImageWidth(file), 400);
    EXPECT_EQ(p->PDFImageHeight(file), 200);
    EXPECT_EQ(p->PDFImage(file, 380, 33, 200, 38), QSizeF(200, 38));
    EXPECT_EQ(Lines(p->PageContent()), QList<QByteArray>({"q", "200.00 0 0 38.00 380.00 770.89 cm /ImgJPEG1 Do Q"}));
    EXPECT_TRUE(p->PageLinks(1).empty());
    // The cursor moves to the image's right edge, 380 + 200, and to its bottom, 33 + 38.
    EXPECT_DOUBLE_EQ(p->CurrentXPosition(), 580);
    EXPECT_DOUBLE_EQ(p->CurrentYPosition(), 71);
    // Coordinates 0, 0 continue from that cursor, one point to its right and at 841.89 - 71.
    p->PDFTextOut("ab", 0, 0);
    EXPECT_TRUE(p->PageContent().contains("581.00 770.89 Td"));

    // A zero side follows the 400 by 200 ratio: a height of 50 gives a width of 100, and a width
    // of 60 gives a height of 30.
    EXPECT_EQ(p->PDFImage(file, 10, 10, 0, 50), QSizeF(100, 50));
    EXPECT_EQ(p->PDFImage(file, 10, 10, 60, 0), QSizeF(60, 30));
    // Every placement registers a new image name, even when the file is the same.
    EXPECT_TRUE(p->PageContent().contains("/ImgJPEG3 Do Q"));
    p->PDFSetUnit(1);
    // With both sizes zero, the image keeps 400 by 200 points, reported in millimetres as 400 / k
    // = 141.11 and 200 / k = 70.56.
    const QSizeF mm = p->PDFImage(file, 10, 10, 0, 0);
    EXPECT_EQ(PDFFormatNumber(mm.width(), 2), "141.11");
    EXPECT_EQ(PDFFormatNumber(mm.height(), 2), "70.56");

    const ParsedPdf d = Finish();
    // Four images: objects right after the resources, each holding the file's bytes.
    const int resources = d.CatalogNumber() - 1 - 4 - 1; // catalog, page, four images
    EXPECT_TRUE(d.Body(resources).contains("/XObject << \r\n/ImgJPEG1 " + QByteArray::number(resources + 1) + " 0 R\r\n"));
    const QByteArray data = ReadAll(file);
    // All four images are separate objects with the same bytes and consecutive names.
    for (int i = 1; i <= 4; ++i) {
        const QByteArray body = d.Body(resources + i);
        EXPECT_TRUE(body.startsWith("<</Type /XObject\r\n/Subtype /Image\r\n/Filter [/DCTDecode ]\r\n/Width 400\r\n"
                                    "/Height 200\r\n/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n/Length " +
                                    QByteArray::number(data.size()) + "\r\n/Name /ImgJPEG" + QByteArray::number(i) +
                                    ">>\r\nstream\r\n" + data + "\r\nendstream\r\n"));
    }
}

TEST_F(PdfTest, CmykImageCarriesItsDecodeArray)
{
    Begin();
    p->PDFImage(Fixture("cmyk.jpg"), 10, 10, 32, 16);
    const ParsedPdf d = Finish();
    // With one page and one image, the image object sits two before the catalog, which is the last
    // object.
    const QByteArray body = d.Body(d.size - 3);
    EXPECT_TRUE(body.contains("/ColorSpace /DeviceCMYK\r\n/BitsPerComponent 8\r\n/Decode [1 0 1 0 1 0 1 0]\r\n/Length 339\r\n"))
        << body.left(300).constData();
}
