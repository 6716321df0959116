// JPEG images put into documents: the marker walk up to the start of scan.
#include "FuzzCheck.h"
#include "pdf/JpegReader.h"

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is wrapped whole, so an accepted image can be compared with it byte for byte.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const JpegReadResult r = ReadJpeg(bytes);
    // Only a read without fault is checked, and any refusal passes. An accepted image keeps the
    // input's bytes and size, names one of three PDF colour spaces and uses 8 bits per component.
    if (r.Fault == JpegFault::None) {
        KX_FUZZ_CHECK(qint64(size) >= kMinJpegSize);
        KX_FUZZ_CHECK(r.Info.Data == bytes);
        KX_FUZZ_CHECK(r.Info.FileSize == qint32(size));
        KX_FUZZ_CHECK(r.Info.ColorSpace == "DeviceGray" || r.Info.ColorSpace == "DeviceRGB" ||
                      r.Info.ColorSpace == "DeviceCMYK");
        KX_FUZZ_CHECK(r.Info.BitsPerComponent == 8);
    }
    return 0;
}
