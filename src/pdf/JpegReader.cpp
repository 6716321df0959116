/*
 * Reads the fields of a PDF image object from a JPEG's bytes. It first checks the size and the
 * first and last markers, then walks the marker segments from offset 2, each with a big-endian
 * length that counts itself. Along the way it notes the JFIF density unit, an Adobe segment and
 * the frame header, and it stops at the start of scan. Only then are precision, size and component
 * count checked, and the whole file is kept as the image data.
 */
#include "pdf/JpegReader.h"

#include <cstring>

namespace kx {

namespace {

// Byte reads unsigned; Word reads big-endian: bytes 0x01 0x2C give 300.
int Byte(const QByteArray& b, qsizetype p) { return static_cast<unsigned char>(b[p]); }
int Word(const QByteArray& b, qsizetype p) { return Byte(b, p) * 256 + Byte(b, p + 1); }

bool IsFrameHeader(int marker)
{
    // Huffman-coded frames; arithmetic-coded ones (C9-CB, CD-CF) and C4, C8 are not frame headers here.
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7);
}

} // namespace

JpegReadResult ReadJpeg(const QByteArray& bytes)
{
    JpegReadResult r;
    const qsizetype size = bytes.size();
    if (size < kMinJpegSize) {
        r.Fault = JpegFault::NotJpeg;
        return r;
    }
    // The file must start with FF D8 and end with FF D9.
    if (Word(bytes, 0) != 0xFFD8 || Word(bytes, size - 2) != 0xFFD9) {
        r.Fault = JpegFault::Markers;
        return r;
    }

    PDFImageInfo& info = r.Info;
    bool frame = false;
    bool scan = false;
    int precision = 0;
    int components = 0;
    qsizetype p = 2;
    while (p + 1 < size) {
        if (Byte(bytes, p) != 0xFF) break; // not a marker where one must be: broken file
        while (p + 1 < size && Byte(bytes, p + 1) == 0xFF) ++p; // fill bytes before a marker
        if (p + 1 >= size) break;
        const int marker = Byte(bytes, p + 1);
        // A standalone marker, the restart markers and start of image are two bytes long with no
        // length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // segments without a length
            p += 2;
            continue;
        }
        if (marker == 0xD9) break; // end of image before any scan
        if (p + 3 >= size) break;
        const int length = Word(bytes, p + 2);
        // The length includes its own two bytes: a length of 16 at p puts the next marker at p +
        // 18.
        if (length < 2 || p + 2 + length > size) break; // a segment running past the file
        const qsizetype body = p + 4;      // first byte after the length
        const int bodyLength = length - 2;
        // After "JFIF\0" (5 bytes) come two version bytes, so the density unit is at body + 7.
        if (marker == 0xE0 && bodyLength >= 8 && std::memcmp(bytes.constData() + body, "JFIF\0", 5) == 0) {
            const int unit = Byte(bytes, body + 7);
            switch (unit) {
            case 0: info.DensityUnit = "Dots"; break;
            case 1: info.DensityUnit = "Dots/inch (DPI)"; break;
            case 2: info.DensityUnit = "Dots/cm"; break;
            default:
                r.Fault = JpegFault::DensityUnit;
                r.UnitByte = unit;
                return r;
            }
        } else if (marker == 0xEE && bodyLength >= 12 && std::memcmp(bytes.constData() + body, "Adobe", 5) == 0) {
            info.AdobeInverted = true;
        } else if (IsFrameHeader(marker) && bodyLength >= 6) {
            frame = true;
            precision = Byte(bytes, body);
            info.Height = Word(bytes, body + 1);
            info.Width = Word(bytes, body + 3);
            components = Byte(bytes, body + 5);
        } else if (marker == 0xDA) {
            scan = true;
            break;
        }
        p += 2 + length;
    }

    // A loop that broke early leaves frame or scan unset, and the file is then refused as not a
    // JPEG.
    if (!frame || !scan || precision != 8 || info.Width == 0 || info.Height == 0) {
        r.Fault = JpegFault::NotJpeg;
        return r;
    }
    switch (components) {
    case 1: info.ColorSpace = "DeviceGray"; break;
    case 3: info.ColorSpace = "DeviceRGB"; break;
    case 4: info.ColorSpace = "DeviceCMYK"; break;
    default: r.Fault = JpegFault::NotJpeg; return r;
    }
    // An Adobe segment marks the data as inverted only for four-component (CMYK) images.
    if (components != 4) info.AdobeInverted = false;
    info.BitsPerComponent = 8;
    info.Filter = "DCTDecode";
    info.Data = bytes;
    info.FileSize = static_cast<qint32>(size);
    return r;
}

} // namespace kx
