#pragma once
// Turning the transfer's temporary file into a data file.
#include "datafile/DeviceKind.h"

#include <QByteArray>
#include <QDate>
#include <QString>

class QIODevice;

namespace kx {

// Which stream becomes which data file.
struct WriteOutRequest {
    QString tempPath; // the transfer's temporary file (read when `temp` is not given)
    QString dataPath; // the folder the data file goes into
    QString fileName; // the name wanted for it
    // The first day of the range asked for: day, month and two-digit year at characters 1-2, 4-5
    // and 7-8 ("dd-MM-yy" or "dd/mm/yy").
    QString fromDate;
    DeviceKind kind = DeviceKind::Locator; // of the device that sent the stream
    // Not empty for a transfer that did not reach its end: why it ended.
    QString incompleteNote;
    // The device's own end-of-stream word ("ABORT") that an interrupted stream may hold.
    QByteArray streamEnd;
    // Write nothing when no line would follow the identity line (a locator's records all dated
    // before fromDate, or none at all): the result says noRecords.
    bool onlyWithRecords = false;
    // The temporary file as the transfer holds it open, read from its start: what was received is
    // read back even when its name was removed or its folder renamed meanwhile.
    QIODevice* temp = nullptr;
};

struct WriteOutResult {
    bool ok = false;
    QString path;     // the data file written
    QString fileName; // its name, which may differ from the one asked for
    QString error;    // why it failed, for "The data file could not be written: " (a full disk named)
    bool noRecords = false; // onlyWithRecords, and nothing followed the identity line: no file
    qint64 beforeFrom = 0;  // records left out for a date before fromDate
};

// Writes the data file dataPath + "/" + fileName from the temporary file: the identity line, then
// the lines of the stream up to the end mark, then the end mark and CR LF. A locator's lines dated
// before fromDate are dropped; a line without a readable date is copied. Transmitter and signal
// generator lines are all copied.
//
// The file is written whole through the save helper under a hidden name of its own, created
// anew, and renamed into place, so it appears whole or not at all; an existing file is never
// replaced: " (2)", " (3)"... go before the extension, and the result names the file actually
// written. The temporary file is left alone.
//
// A non-empty incompleteNote marks a transfer that did not reach its end: the name gets
// " [Incomplete]" before the extension and a "//" comment line saying so comes first. A last
// line without its line end is a record cut off by the interruption: it is kept, its bytes
// intact, as the comment line CutRecordLine, never as a record line that readers would take
// for a whole record. A non-empty streamEnd is taken out where it first stands; what stood
// before it on its line is a cut-off record.
WriteOutResult WriteDataFileFromTemp(const WriteOutRequest& request);

// The comment line that keeps the bytes of a cut-off record: "// Cut off record: " + bytes.
inline constexpr char kCutRecordPrefix[] = "// Cut off record: ";
QByteArray CutRecordLine(const QByteArray& bytes);

// "name.kdf" -> "name [Incomplete].kdf".
QString IncompleteFileName(const QString& fileName);

// The date in the first six characters of a record (ddmmyy, year 20yy); invalid when they do not
// form one.
QDate RecordDate(const QByteArray& line);

} // namespace kx
