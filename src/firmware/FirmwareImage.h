#pragma once
// The firmware image the program carries, and the checker that every image passes before it is
// sent to a locator.
//
// The image is compiled into the program from a file of Extended Tektronix records found at build
// time (see CMakeLists.txt); a build without one carries none. Tests put an image of their own in
// its place with SetCarriedFirmwareForTests.
#include <QByteArray>
#include <QString>

#include <vector>

namespace kx {

// Elements 1 to 10000 hold the lines of one programming run; element 0 stays empty.
struct FirmwareImageLines {
    static constexpr int kCapacity = 10000;
    std::vector<QByteArray> element = std::vector<QByteArray>(kCapacity + 1);
};

// The carried image: its version text (empty when none is carried) and its lines.
struct CarriedFirmware {
    QString version;
    std::vector<QByteArray> lines;
};
const CarriedFirmware& CarriedFirmwareImage();
bool FirmwareImageCarried();
// Tests only: replaces the carried image; an empty version and no lines stand for a build that
// carries none. The program values (EmbeddedFirmwareVersion) are the test's to set.
void SetCarriedFirmwareForTests(const QString& version, std::vector<QByteArray> lines);
// Tests only: back to the image compiled into the program.
void RestoreCarriedFirmwareForTests();

// The first 2600 lines of the carried image into elements 1 to 2600, and the rest from 2601 on.
// Every run loads them anew, so every run sends the same lines.
void LoadFirmwareImagePart1(FirmwareImageLines& image);
void LoadFirmwareImagePart2(FirmwareImageLines& image);
// Elements 1 to n, n being the count of non-empty elements.
std::vector<QByteArray> FirmwareLinesToSend(const FirmwareImageLines& image);

struct FirmwareImageCheck {
    bool ok = false;
    QString error;   // the first fault found, naming its line (counted from 1)
    int records = 0;
    long dataBytes = 0;
};
// Every record's form, length and checksum; every data record carries data bytes, its address
// following on from the record before without a gap; exactly one termination record, and it is
// last; at most kCapacity lines.
FirmwareImageCheck CheckFirmwareImage(const std::vector<QByteArray>& lines);

} // namespace kx
