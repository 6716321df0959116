// The firmware image checker over any lines (the input split at line feeds, a CR before them
// taken off): an image it passes is what it says, and one it refuses names a fault.
#include "FuzzCheck.h"
#include "firmware/FirmwareImage.h"

#include <QByteArrayList>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {
int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<QByteArray> lines;
    if (!input.isEmpty()) {
        for (QByteArray l : input.split('\n')) {
            if (l.endsWith('\r')) l.chop(1);
            lines.push_back(l);
        }
    }
    const FirmwareImageCheck c = CheckFirmwareImage(lines);
    KX_FUZZ_CHECK(c.ok == c.error.isEmpty());
    if (!c.ok) return 0;

    // A passed image: every line a record of its stated length, data records (each with data) then
    // one termination record, the data byte count the sum of the records' data digits.
    KX_FUZZ_CHECK(!lines.empty() && c.records == int(lines.size()) && int(lines.size()) <= FirmwareImageLines::kCapacity);
    long bytes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        KX_FUZZ_CHECK(l.size() >= 8 && l[0] == '%');
        KX_FUZZ_CHECK(Hex(l[1]) * 16 + Hex(l[2]) == l.size() - 1);
        KX_FUZZ_CHECK(l[3] == (i + 1 == lines.size() ? '8' : '6'));
        const int digits = Hex(l[6]);
        KX_FUZZ_CHECK(digits >= 1 && digits <= 8);
        if (l[3] == '6') KX_FUZZ_CHECK(l.size() - 7 - digits >= 2); // a data record carries data
        bytes += (l.size() - 7 - digits) / 2;
    }
    KX_FUZZ_CHECK(bytes == c.dataBytes && bytes > 0);

    // Carried, its first part is sent line for line.
    SetCarriedFirmwareForTests(QStringLiteral("9.99"), lines);
    FirmwareImageLines image;
    LoadFirmwareImagePart1(image);
    const std::vector<QByteArray> sent = FirmwareLinesToSend(image);
    const std::size_t first = std::min<std::size_t>(lines.size(), 2600);
    KX_FUZZ_CHECK(sent.size() == first);
    for (std::size_t i = 0; i < first; ++i) KX_FUZZ_CHECK(sent[i] == lines[i]);
    RestoreCarriedFirmwareForTests();
    return 0;
}
