#pragma once
// Turning the transfer's temporary file into a data file.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace kx {

struct WriteOutResult {
    bool ok = false;
    QString path;  // the data file written
    QString error; // why it failed
};

// Writes the current data file (DataPath + "/" + DataFileName) from TempFilePath: the identity
// line, then the lines of the stream up to the end mark, then the end mark and CR LF. A locator's
// lines dated before TransferFromDate are dropped; a line without a readable date is copied.
// Transmitter and signal generator lines are all copied.
//
// The file is written under a temporary name and renamed into place, so it appears whole or not
// at all; an existing file is never replaced: " (2)", " (3)"... go before the extension, and
// DataFileName follows the name actually written. The temporary file is left alone.
//
// A non-empty incompleteNote marks a transfer that did not reach its end: the name gets
// " [Incomplete]" before the extension and a "//" comment line saying so comes first. A last
// line without its line end is a record cut off by the interruption: it is kept, its bytes
// intact, as the comment line CutRecordLine, never as a record line that readers would take
// for a whole record. A non-empty streamEnd (the device's "ABORT") is taken out where it first
// stands; what stood before it on its line is a cut-off record.
WriteOutResult WriteDataFileFromTemp(const QString& incompleteNote = {}, const QByteArray& streamEnd = {});

// The comment line that keeps the bytes of a cut-off record: "// Cut off record: " + bytes.
inline constexpr char kCutRecordPrefix[] = "// Cut off record: ";
QByteArray CutRecordLine(const QByteArray& bytes);

// "name.kdf" -> "name [Incomplete].kdf".
QString IncompleteFileName(const QString& fileName);

// The date in the first six characters of a record (ddmmyy, year 20yy); invalid when they do not
// form one.
QDate RecordDate(const QByteArray& line);

} // namespace kx
