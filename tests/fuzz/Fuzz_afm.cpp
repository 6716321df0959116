// Font metric (.afm) files: the width table built from any text, for text and symbolic fonts.
#include "FuzzCheck.h"
#include "pdf/AfmMetrics.h"

#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool builtIn : {false, true}) {
        const AfmWidthTable widths = ParseAfmWidths(text, builtIn);
        for (int w : widths) KX_FUZZ_CHECK(std::abs(w) <= 1000000);
    }
    return 0;
}
