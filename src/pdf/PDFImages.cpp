// JPEG images of the PDF writer: the file's bytes go unchanged into a DCTDecode image object.
#include "pdf/PDFPrinter.h"

#include "core/SettingsFile.h"
#include "pdf/PDFNumber.h"

#include <cmath>

namespace kx {

namespace {

// Two decimals for the placement matrix.
QByteArray F2(double v) { return PDFFormatNumber(v, 2); }

// Title and closing sentence shared by every image message.
const QString kImageTopic = QStringLiteral("Fichier Image - ");
const QString kCannotInclude = QStringLiteral("Impossible d'inclure l'image dans le fichier PDF.");

} // namespace

// A name is accepted when it has a dot and ends in "jpg" or "jpeg". The test is case-sensitive and
// looks only at the last letters, so "a.JPG" is refused and "a.xjpg" passes.
bool PDFPrinter::ImageNameAccepted(const QString& fileName)
{
    if (!fileName.contains('.')) {
        Message(kImageTopic, QStringLiteral("Le fichier image ") + fileName +
                                 QStringLiteral(" ne possède pas d'extension.\r\n") + kCannotInclude);
        return false;
    }
    if (!fileName.endsWith(QLatin1String("jpg")) && !fileName.endsWith(QLatin1String("jpeg"))) {
        Message(kImageTopic, QStringLiteral("Format d'image non supportée.\r\nSeule les images de types JPG sont "
                                            "supportées.\r\n") +
                                 kCannotInclude);
        return false;
    }
    return true;
}

// The file is read with a size cap and then parsed. Each fault gets its own message, and only a
// fault-free read returns the image's details.
std::optional<PDFImageInfo> PDFPrinter::PDFReadJpeg(const QString& path)
{
    // Logos and signatures come from the settings folder, where any path may be a pipe or a device.
    const JpegReadResult r = ReadJpeg(ReadSettingsFile(path, kSettingsImageLimit).bytes);
    switch (r.Fault) {
    case JpegFault::None: return r.Info;
    case JpegFault::NotJpeg:
        Message(kImageTopic, QStringLiteral("Fichier image non JPEG.\r\n") + kCannotInclude);
        break;
    case JpegFault::Markers:
        Message(kImageTopic,
                QStringLiteral("Marqueur de début JPEG ou marqueur de fin JPEG non valide.\r\n") + kCannotInclude);
        break;
    case JpegFault::DensityUnit:
        Message(kImageTopic, QStringLiteral("Erreur de résolution d'image , l'Opcode est ") +
                                 QString::number(r.UnitByte) +
                                 QStringLiteral(".\r\nLes Opcodes valides sont  0, 1, 2.\r\n") + kCannotInclude);
        break;
    }
    return std::nullopt;
}

// Checks the name and contents, adds the image to Images and draws it in a q ... Q block under the
// name /ImgJPEG<n> that PDFEndDoc gives its XObject. On any refusal nothing is drawn and an empty
// size is returned.
QSizeF PDFPrinter::PDFImage(const QString& pFileName, double x, double y, double W, double H, const QString& URLLink)
{
    if (!Drawing()) return {};
    if (!ImageNameAccepted(pFileName)) return {};
    std::optional<PDFImageInfo> info = PDFReadJpeg(pFileName);
    if (!info) return {};
    // The link room is checked before the image is added, so a throw here leaves Images and the
    // page unchanged.
    if (!URLLink.isEmpty()) CheckLinkRoom();

    const double k = ScaleFactor;
    // With both sizes 0 each pixel becomes one point, so 600 pixels in centimetres give 600 /
    // 28.35 = 21.17. With one size 0 the other keeps the aspect ratio: 600 by 300 pixels with H =
    // 2 give W = 4.
    if (W == 0 && H == 0) {
        W = info->Width / k;
        H = info->Height / k;
    }
    if (W == 0) W = info->Width * H / info->Height;
    if (H == 0) H = info->Height * W / info->Width;

    Images.push_back(std::move(*info));
    // ImageCount follows the list's size, so the nth image drawn is /ImgJPEG<n>, which is the nth
    // entry ImageObjectBody reads.
    ImageCount = static_cast<int>(Images.size());
    Line("q");
    // The matrix scales the unit square to W*k by H*k points and puts its bottom-left corner at
    // x*k across and (y + H)*k below the page top.
    Line(F2(W * k) + " 0 0 " + F2(H * k) + " " + F2(x * k) + " " + F2(PageHeightPt() - (y + H) * k) + " cm /ImgJPEG" +
         PDFWholeNumber(ImageCount) + " Do Q");
    LastImageWidth = W;
    LastImageHeight = H;
    // The link area is the image's own rectangle, each side taken down to a whole number.
    if (!URLLink.isEmpty()) AddAreaLink(x, y, std::floor(W), std::floor(H), URLLink);
    CurrentX = x + W;
    CurrentY = y + H;
    return {W, H};
}

// Each call reads and parses the whole file again; 0 means the image was refused or could not be
// read.
int PDFPrinter::PDFImageWidth(const QString& pFileName)
{
    if (!ImageNameAccepted(pFileName)) return 0;
    const auto info = PDFReadJpeg(pFileName);
    return info ? info->Width : 0;
}

int PDFPrinter::PDFImageHeight(const QString& pFileName)
{
    if (!ImageNameAccepted(pFileName)) return 0;
    const auto info = PDFReadJpeg(pFileName);
    return info ? info->Height : 0;
}

// n is 1-based, as in the /ImgJPEG<n> names.
QByteArray PDFPrinter::ImageObjectBody(int n) const
{
    const PDFImageInfo& image = Images[n - 1];
    QByteArray body;
    PDFAppendLine(body, "<</Type /XObject");
    PDFAppendLine(body, "/Subtype /Image");
    PDFAppendLine(body, "/Filter [/DCTDecode ]");
    PDFAppendLine(body, "/Width " + PDFWholeNumber(image.Width));
    PDFAppendLine(body, "/Height " + PDFWholeNumber(image.Height));
    PDFAppendLine(body, "/ColorSpace /" + image.ColorSpace.toLatin1());
    PDFAppendLine(body, "/BitsPerComponent " + PDFWholeNumber(image.BitsPerComponent));
    // Adobe writes CMYK JPEGs with every component inverted; the decode array turns them back.
    if (image.AdobeInverted) PDFAppendLine(body, "/Decode [1 0 1 0 1 0 1 0]");
    // The length is the recorded file size, which matches the stream only while Data holds those
    // bytes unchanged; the CR LF after the data lies outside the counted length.
    PDFAppendLine(body, "/Length " + PDFWholeNumber(image.FileSize));
    PDFAppendLine(body, "/Name /ImgJPEG" + PDFWholeNumber(n) + ">>");
    PDFAppendLine(body, "stream");
    PDFAppendLine(body, image.Data);
    PDFAppendLine(body, "endstream");
    return body;
}

} // namespace kx
