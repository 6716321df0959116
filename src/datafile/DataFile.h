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

// The locator line test: 1 when the line is shorter than 32 characters or holds a character other
// than 0-9, A-Z, a-z, "+", "-" and "."; otherwise 0.
int IsInvalidRecordLine(QStringView line);
int IsInvalidRecordLine(QByteArrayView line); // the same test on the file's Latin-1 bytes

// The transmitter line test: exactly 16 characters, 12 decimal digits, then 4 upper-case
// hexadecimal digits. Always false while DeviceKindText is "Locator" (nothing logged); a line that
// fails otherwise is logged as context + " - " + line + " was detected as invalid.".
bool IsValidTransmitterRecord(QStringView line, const QString& context);

// The transmitter line test alone (16 characters: 12 decimal digits, 4 upper-case hexadecimal
// digits), without the kind check and without logging, for readers that log a count per load.
bool IsTransmitterRecordLine(QByteArrayView line);

// "mm,yy,dd" of the current data file's first record; ",," when it has none. For a locator file
// only lines that pass the locator line test count; given a position test, the first of those
// that carries a position. For transmitter and signal generator files the first line after the
// identity line is taken as it is.
using PositionTest = std::function<bool(QStringView line)>;
QString GetFirstDataMonth(const PositionTest& hasPosition = {});

// "mm,yy" of the current data file's last record; "," when it has none.
QString GetLastDataMonth();

} // namespace kx
