#pragma once
// The .kdf data file container: identity line, record line tests, first and last record month.
//
// A data file is CR LF text: optional "//" comment lines, the identity line, one record per line,
// and a last line holding the end mark (character 26).
//
// Nothing here knows which file is current or which device is connected: the callers say which
// file to read and, where a rule depends on it, which kind of device wrote it.
#include "datafile/DataFileReader.h"
#include "datafile/DeviceKind.h"
#include "datafile/FileTitle.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace kx {

// The identity line: "user,model,serial", with "T," in front for a transmitter and "G," for a
// signal generator.
struct DataFileHeader {
    QString user, model, serialNo;
    bool isTransmitter = false;
    bool isSignalGenerator = false;
    DeviceKind kind = DeviceKind::Locator;
    QString kindText; // "Locator", "EVN" or "TKW": the word for the device once the file is read
    // False when the line has too few fields for user, model and serial, or is longer than any
    // identity line (kMaxIdentityLineLength).
    bool hasIdentity = false;
    // An identity line the program or a device could have written: it has the fields, holds no
    // control characters, a transmitter or generator line starts "T," or "G,", and no field is
    // longer than the device keeps it (user 32, model and serial 8 characters). Random bytes and
    // files of other formats fail.
    bool readable = false;
};

// The device fields an identity line gives.
inline DeviceFields IdentityOf(const DataFileHeader& h) { return {h.model, h.serialNo, h.user}; }

// The kind is told by the model code, the last but one field ("EVN" transmitter, else "TKW" signal
// generator, else locator; a line of fewer fields is searched whole). The serial number and model
// are the last two fields, so a comma in the user name stays in the user name. A line longer than
// kMaxIdentityLineLength is neither looked into nor split: it gives the empty header (a locator's
// kind, no identity, not readable), whatever its length.
DataFileHeader ParseDataFileHeader(QStringView line);
DataFileHeader ParseDataFileHeader(QByteArrayView line); // the file's Latin-1 bytes

// The identity line as the transfer writes it, without line end. A comma in the model or serial
// number becomes kIdentityCommaStandIn (logged), so that the line reads back field for field; a
// comma in the user name stays, as the reader keeps it.
inline constexpr QChar kIdentityCommaStandIn = u';';
QString MakeDataFileHeader(const QString& user, const QString& model, const QString& serialNo,
                           bool isTransmitter, bool isSignalGenerator);

// True when the file exists but cannot be opened for reading and writing. Creates nothing.
bool FileLocked(const QString& path);

// Reads the identity line of a data file or of the temporary file. std::nullopt when the file
// cannot be read or ends before its identity line; a line with too few fields tells the kind only
// (hasIdentity false), and whoever keeps the identity keeps the one it had.
std::optional<DataFileHeader> ReadDataFileHeader(const QString& path);
// The same from a file held open (the transfer's own temporary file), read from its start.
std::optional<DataFileHeader> ReadDataFileHeader(QIODevice& file);

// At least one line follows the identity line (the end mark never counts).
bool FileHasRecords(const QString& path);
bool FileHasRecords(QIODevice& file);

// The locator line test (records::IsLocatorRecordLine) for this container's own readers: 1 when
// the line is shorter than 32 characters or holds a character other than 0-9, A-Z, a-z, "+", "-"
// and "."; otherwise 0.
int IsInvalidRecordLine(QStringView line);
int IsInvalidRecordLine(QByteArrayView line); // the same test on the file's Latin-1 bytes

// The transmitter line test: exactly 16 characters, 12 decimal digits, then 4 upper-case
// hexadecimal digits. Always false for a locator's lines (nothing logged). The lines that fail
// otherwise are reported in the log with one line per reading, not one per line:
// context + " - " + first line + " was detected as invalid." and, when more failed,
// " (n more invalid lines in this reading)" before the full stop.
bool IsValidTransmitterRecord(QStringView line, DeviceKind kind, const QString& context);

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

// "mm,yy,dd" of the first record of the data file at path, written by a device of this kind; ",,"
// when it has none. For a locator file only lines that pass the locator line test count; given a
// position test, the first of those that carries a position. For transmitter and signal generator
// files the first line after the identity line is taken as it is.
using PositionTest = std::function<bool(QStringView line)>;
QString GetFirstDataMonth(const QString& path, DeviceKind kind, const PositionTest& hasPosition = {});

// "mm,yy" of the last record of the data file at path; "," when it has none.
QString GetLastDataMonth(const QString& path, DeviceKind kind);

} // namespace kx
