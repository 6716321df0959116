#pragma once
// The .kdf data file container: identity line, record line tests, first and last record month.
//
// A data file is CR LF text: optional "//" comment lines, the identity line, one record per line,
// and a last line holding the end mark (character 26). The current data file is
// DataPath + "/" + DataFileName.
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

namespace kx {

// The identity line: "user,model,serial", with "T," in front for a transmitter and "G," for a
// signal generator.
struct DataFileHeader {
    QString user, model, serialNo;
    bool isTransmitter = false;
    bool isSignalGenerator = false;
    QString kindText; // "Locator", "EVN" or "TKW"
    bool hasIdentity = false; // false when the line has too few fields for user, model and serial
    // An identity line the program or a device could have written: it has the fields, holds no
    // control characters, a transmitter or generator line starts "T," or "G,", and no field is
    // longer than the device keeps it (user 32, model and serial 8 characters). Random bytes and
    // files of other formats fail.
    bool readable = false;
};

// The kind is told by the model codes anywhere in the line ("EVN" transmitter, else "TKW" signal
// generator, else locator). The serial number and model are the last two fields, so a comma in
// the user name stays in the user name.
DataFileHeader ParseDataFileHeader(const QString& line);

// The identity line as the transfer writes it, without line end.
QString MakeDataFileHeader(const QString& user, const QString& model, const QString& serialNo,
                           bool isTransmitter, bool isSignalGenerator);

// DataPath + "/" + DataFileName.
QString CurrentDataFilePath();

// True when the file exists but cannot be opened for reading and writing. Creates nothing.
bool FileLocked(const QString& path);

// Reads the identity line of a data file or of the temporary file into DeviceUser, DeviceModel,
// DeviceSerialNo, IsTransmitter, IsSignalGenerator and DeviceKindText. A file that cannot be read
// or ends before its identity line changes nothing (false); a line with too few fields sets the
// kind only.
bool ReadDataFileHeader(const QString& path);

// At least one line follows the identity line (the end mark never counts).
bool FileHasRecords(const QString& path);
bool DataFileHasRecords(); // the current data file
bool TempFileHasRecords(); // TempFilePath

// The locator line test (records::IsLocatorRecordLine) for this container's own readers: 1 when
// the line is shorter than 32 characters or holds a character other than 0-9, A-Z, a-z, "+", "-"
// and "."; otherwise 0.
int IsInvalidRecordLine(QStringView line);
int IsInvalidRecordLine(QByteArrayView line); // the same test on the file's Latin-1 bytes

// The transmitter line test: exactly 16 characters, 12 decimal digits, then 4 upper-case
// hexadecimal digits. Always false while DeviceKindText is "Locator" (nothing logged). The lines
// that fail otherwise are reported in the log with one line per reading, not one per line:
// context + " - " + first line + " was detected as invalid." and, when more failed,
// " (n more invalid lines in this reading)" before the full stop.
bool IsValidTransmitterRecord(QStringView line, const QString& context);

// One reading of a file: while a report is open the failed transmitter lines are only counted,
// and closing the outermost one writes the summary. Failed lines met outside any report are
// summed up once control is back in the event loop (at once when there is none), or when the
// context changes.
class InvalidRecordReport {
public:
    InvalidRecordReport();
    ~InvalidRecordReport();
    InvalidRecordReport(const InvalidRecordReport&) = delete;
    InvalidRecordReport& operator=(const InvalidRecordReport&) = delete;
};
// Writes the summary of the failed lines counted so far, if any.
void FlushInvalidRecordLog();

// "mm,yy,dd" of the current data file's first record; ",," when it has none. For a locator file
// only lines that pass the locator line test count; given a position test, the first of those
// that carries a position. For transmitter and signal generator files the first line after the
// identity line is taken as it is.
using PositionTest = std::function<bool(QStringView line)>;
QString GetFirstDataMonth(const PositionTest& hasPosition = {});

// "mm,yy" of the current data file's last record; "," when it has none.
QString GetLastDataMonth();

} // namespace kx
