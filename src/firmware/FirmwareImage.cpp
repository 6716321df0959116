/*
 * Keeps the firmware image compiled into the program as one copy, built on first use, that tests
 * may replace and restore; loads it into a FirmwareImageLines table in two parts; and checks a
 * list of lines as Extended Tektronix records. The loaders split at kPart1Lines and write line i
 * to element i + 1, leaving element 0 alone. FirmwareLinesToSend counts the non-empty elements and
 * takes that many from element 1, so the loaded lines must run from element 1 without gaps.
 */
#include "firmware/FirmwareImage.h"

#include "firmware/CarriedImageData.h"

#include <algorithm>

namespace kx {

namespace {

constexpr int kPart1Lines = 2600;

CarriedFirmware Compiled()
{
    CarriedFirmware c;
    // No lines gives an empty version, so FirmwareImageCarried is false.
    if (carried::kImageLineCount == 0) return c;
    c.version = QString::fromLatin1(carried::kImageVersion);
    for (int i = 0; i < carried::kImageLineCount; ++i) c.lines.emplace_back(carried::kImageLines[i]);
    return c;
}

CarriedFirmware& Carried()
{
    static CarriedFirmware image = Compiled();
    return image;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long HexField(const QByteArray& s, qsizetype at, int digits)
{
    long v = 0;
    for (int i = 0; i < digits; ++i) v = v * 16 + DigitValue(s[at + i]);
    return v;
}

} // namespace

const CarriedFirmware& CarriedFirmwareImage() { return Carried(); }

bool FirmwareImageCarried() { return !Carried().version.isEmpty() && !Carried().lines.empty(); }

void SetCarriedFirmwareForTests(const QString& version, std::vector<QByteArray> lines)
{
    Carried() = CarriedFirmware{version, std::move(lines)};
}

void RestoreCarriedFirmwareForTests()
{
    Carried() = Compiled();
}

void LoadFirmwareImagePart1(FirmwareImageLines& image)
{
    const auto& lines = Carried().lines;
    // The first part stops at the image's end, at kPart1Lines or at the table's capacity,
    // whichever comes first.
    const int n = std::min<int>(int(lines.size()), std::min(kPart1Lines, FirmwareImageLines::kCapacity));
    for (int i = 0; i < n; ++i) image.element[size_t(i) + 1] = lines[size_t(i)];
}

void LoadFirmwareImagePart2(FirmwareImageLines& image)
{
    const auto& lines = Carried().lines;
    const int n = std::min<int>(int(lines.size()), FirmwareImageLines::kCapacity);
    // An image no longer than kPart1Lines leaves the second part nothing to copy.
    for (int i = kPart1Lines; i < n; ++i) image.element[size_t(i) + 1] = lines[size_t(i)];
}

std::vector<QByteArray> FirmwareLinesToSend(const FirmwareImageLines& image)
{
    const auto n = std::count_if(image.element.begin(), image.element.end(), [](const QByteArray& e) {
        return !e.isEmpty();
    });
    return {image.element.begin() + 1, image.element.begin() + 1 + n};
}

FirmwareImageCheck CheckFirmwareImage(const std::vector<QByteArray>& lines)
{
    FirmwareImageCheck r;
    // Reports the line counted from 1.
    auto fail = [&r](size_t index, const QString& why) {
        r.error = "line " + QString::number(index + 1) + ": " + why;
        return r;
    };
    if (lines.empty()) {
        r.error = "the image is empty";
        return r;
    }
    if (lines.size() > size_t(FirmwareImageLines::kCapacity)) {
        r.error = "the image has more than " + QString::number(FirmwareImageLines::kCapacity) + " lines";
        return r;
    }
    long next = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) return fail(i, "empty line");
        // Seven characters hold the '%', two length digits, the type, two checksum digits and the
        // address digit count.
        if (line.size() < 7 || line[0] != '%') return fail(i, "not an Extended Tektronix record");
        for (qsizetype k = 1; k < line.size(); ++k)
            if (DigitValue(line[k]) < 0) return fail(i, "character " + QString::number(k + 1) + " is not a hexadecimal digit");
        // The length counts the characters after '%': a line of 15 characters needs "0E".
        if (HexField(line, 1, 2) != line.size() - 1)
            return fail(i, "its length field says " + QString::number(HexField(line, 1, 2)) + " characters, it has " +
                               QString::number(line.size() - 1));
        int sum = 0;
        for (qsizetype k = 1; k < line.size(); ++k)
            if (k != 4 && k != 5) sum += DigitValue(line[k]);
        if (sum % 256 != HexField(line, 4, 2)) return fail(i, "bad checksum");
        const int digits = DigitValue(line[6]);
        if (digits < 1 || digits > 8 || line.size() < 7 + digits) return fail(i, "bad address field");
        const long address = HexField(line, 7, digits);
        const qsizetype dataChars = line.size() - 7 - digits;
        const char type = line[3];
        if (type == '6') {
            if (dataChars == 0) return fail(i, "data record without data bytes");
            if (dataChars % 2 != 0) return fail(i, "odd count of data digits");
            if (next >= 0 && address != next) return fail(i, "address does not follow on from the line before");
            // Each pair of data digits is one byte, so address 0x100 with 32 data digits makes the
            // next line start at 0x110.
            next = address + long(dataChars / 2);
            r.dataBytes += long(dataChars / 2);
        } else if (type == '8') {
            if (dataChars != 0) return fail(i, "data in the termination record");
            // Only the last line may terminate.
            if (i + 1 != lines.size()) return fail(i, "termination record before the last line");
            if (next < 0) return fail(i, "termination record without data");
        } else {
            return fail(i, "unknown record type");
        }
        ++r.records;
    }
    // Every line was data or termination, so a last line not of type '8' means none terminates.
    if (lines.back()[3] != '8') {
        r.records = 0;
        r.dataBytes = 0;
        r.error = "the termination record is missing";
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace kx
