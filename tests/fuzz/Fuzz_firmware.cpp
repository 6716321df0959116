// The firmware image checker over any lines: it passes exactly the images that a plain reading of
// the record rules passes, and a passed image is sent line for line.
//
// Byte 0 picks the options: bit 0 repairs each line's length and checksum fields before the check
// (a line of '%' and hexadecimal digits gets the length and checksum it should have), so that
// mutations get past the checksums to the rules behind them. The rest, split at line feeds with a
// CR before them taken off, is the image; a last empty piece (the file's last line end) is no line.
#include "FuzzCheck.h"
#include "firmware/FirmwareImage.h"

#include <QByteArrayList>

#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

// An image file's digits are upper-case.
int Hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

bool AllHex(const QByteArray& l, qsizetype from)
{
    for (qsizetype i = from; i < l.size(); ++i)
        if (Hex(l[i]) < 0) return false;
    return true;
}

// The sum of the line's digits past the '%', the checksum's own two left out.
int DigitSum(const QByteArray& l)
{
    int sum = 0;
    for (qsizetype i = 1; i < l.size(); ++i)
        if (i != 4 && i != 5) sum += Hex(l[i]);
    return sum % 256;
}

void Repair(QByteArray& l)
{
    if (l.size() < 7 || l.size() > 256 || l[0] != '%') return;
    // Any digit in the fields to be set, so that only the rest needs to be hexadecimal.
    for (const int i : {1, 2, 4, 5})
        if (Hex(l[i]) < 0) l[i] = '0';
    if (!AllHex(l, 1)) return;
    const int length = int(l.size()) - 1;
    l[1] = HexDigit(length >> 4);
    l[2] = HexDigit(length);
    const int sum = DigitSum(l);
    l[4] = HexDigit(sum >> 4);
    l[5] = HexDigit(sum);
}

long Field(const QByteArray& l, qsizetype at, int digits)
{
    long v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + Hex(l[at + i]);
    return v;
}

// The rules, read plainly: at most 10000 lines; each "%", its length in two digits (the characters
// after the '%'), its type ('6' data, '8' termination), its checksum in two digits (the digits'
// sum but its own, modulo 256), the count of address digits (1 to 8) and the address, then the
// data as pairs of digits. A data record holds at least one byte and starts where the one before
// ended; one termination record, without data, ends an image that holds data.
bool ReferencePasses(const std::vector<QByteArray>& lines, long* dataBytes)
{
    *dataBytes = 0;
    if (lines.empty() || lines.size() > size_t(FirmwareImageLines::kCapacity)) return false;
    long next = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        if (l.size() < 7 || l[0] != '%' || !AllHex(l, 1)) return false;
        if (Field(l, 1, 2) != l.size() - 1 || Field(l, 4, 2) != DigitSum(l)) return false;
        const int digits = Hex(l[6]);
        if (digits < 1 || digits > 8 || l.size() < 7 + digits) return false;
        const long address = Field(l, 7, digits);
        const qsizetype dataDigits = l.size() - 7 - digits;
        const bool last = i + 1 == lines.size();
        if (l[3] == '6') {
            if (last || dataDigits == 0 || dataDigits % 2 != 0) return false;
            if (next >= 0 && address != next) return false;
            next = address + long(dataDigits / 2);
            *dataBytes += long(dataDigits / 2);
        } else if (l[3] == '8') {
            if (!last || dataDigits != 0 || next < 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool repair = data[0] & 1;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    std::vector<QByteArray> lines;
    if (!input.isEmpty()) {
        for (QByteArray l : input.split('\n')) {
            if (l.endsWith('\r')) l.chop(1);
            if (repair) Repair(l);
            lines.push_back(l);
        }
        if (input.endsWith('\n')) lines.pop_back();
    }
    const FirmwareImageCheck c = CheckFirmwareImage(lines);
    KX_FUZZ_CHECK(c.ok == c.error.isEmpty());
    long bytes = 0;
    KX_FUZZ_CHECK(c.ok == ReferencePasses(lines, &bytes));
    if (!c.ok) return 0;

    // A passed image: every line a record, the data byte count the sum of the records' data.
    KX_FUZZ_CHECK(c.records == int(lines.size()) && bytes == c.dataBytes && bytes > 0);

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
