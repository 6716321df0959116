#pragma once
// Reads what a PDF image object needs from the bytes of a JPEG file, without decoding the pixels.
#include <QByteArray>
#include <QString>

namespace kx {

// One image read for the document, fields in the order of the image table.
struct PDFImageInfo {
    int Width = 0;
    int Height = 0;
    QString ColorSpace;     // "DeviceGray", "DeviceRGB" or "DeviceCMYK"
    int BitsPerComponent = 8;
    QString Filter = "DCTDecode";
    QByteArray Data;        // every byte of the file, unchanged
    QString DensityUnit;    // "Dots", "Dots/inch (DPI)", "Dots/cm", or empty without a JFIF segment
    qint32 FileSize = 0;
    bool AdobeInverted = false; // four components with an Adobe segment: stored inverted, as Adobe writes CMYK
};

enum class JpegFault {
    None,
    NotJpeg,     // too small, unreadable, or no usable frame header before the scan
    Markers,     // no start-of-image marker at the front or no end-of-image marker at the back
    DensityUnit, // a JFIF density unit other than 0, 1 or 2
};

struct JpegReadResult {
    JpegFault Fault = JpegFault::None;
    int UnitByte = 0; // the rejected density unit
    PDFImageInfo Info;
};

// Smallest file taken for a JPEG image.
constexpr qint64 kMinJpegSize = 250;

// Walks the marker segments from the start of the file up to the start of scan. Every segment must
// lie inside the buffer; the frame header must give a precision of 8 bits and 1, 3 or 4 components.
JpegReadResult ReadJpeg(const QByteArray& bytes);

} // namespace kx
