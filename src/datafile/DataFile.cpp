/*
 * Parses and builds the identity line of a data file, and gives the first and last record month of
 * a file through DataFileIn and its LineReader. The identity readers and record tests take lines
 * the reader has already split. Failed transmitter lines go to one shared tally, so a whole
 * reading logs one summary line. The summary is written when the outermost InvalidRecordReport
 * closes, when a zero-delay timer fires in the event loop, or when the context changes.
 */
#include "datafile/DataFile.h"

#include "core/AppLog.h"
#include "datafile/DataFileReader.h"
#include "records/LineTest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace kx {

namespace {
// The header of a line too long to be an identity line, told from its length alone.
DataFileHeader NoIdentity()
{
    // The kind flags stay false and hasIdentity and readable stay false, so only kindText marks
    // the line.
    DataFileHeader h;
    h.kindText = "Locator";
    return h;
}
} // namespace

DataFileHeader ParseDataFileHeader(QStringView view)
{
    // The length check comes first, so an overlong line is never split or searched.
    if (view.size() > kMaxIdentityLineLength) return NoIdentity();
    DataFileHeader h;
    const QString line = view.toString();
    const QStringList f = line.split(',');
    const qsizetype n = f.size();
    // The kind comes from the model field, the last but one: searching the whole line would let a
    // locator user name holding "EVN" or "TKW" turn the file into a transmitter's. A line too short
    // to have that field falls back to the whole line.
    const QString kindSource = n >= 3 ? f[n - 2] : line;
    // For example, "T,Ann,EVN12,0042" splits into four fields; f[2] = "EVN12" holds "EVN", so the
    // file is a transmitter's.
    if (kindSource.contains(QLatin1String("EVN"))) {
        h.isTransmitter = true;
        h.kind = DeviceKind::Transmitter;
        h.kindText = "EVN";
    } else if (kindSource.contains(QLatin1String("TKW"))) {
        h.isSignalGenerator = true;
        h.kind = DeviceKind::SignalGenerator;
        h.kindText = "TKW";
    } else {
        h.kindText = "Locator";
    }
    // The prefix field is skipped for a transmitter or generator whether or not it really reads
    // "T" or "G"; prefixOk below checks it.
    const int offset = (h.isTransmitter || h.isSignalGenerator) ? 1 : 0; // the "T," or "G," prefix
    // Without a user, model and serial the header keeps only the kind, with hasIdentity false.
    if (n < offset + 3) return h;
    h.serialNo = f[n - 1];
    h.model = f[n - 2];
    // The user is every field between the prefix and the model, joined again: "Ann,B,MOD,SN" gives
    // n = 4, offset 0, user = "Ann,B".
    h.user = f.mid(offset, n - 2 - offset).join(',');
    h.hasIdentity = true;
    const bool noControls = std::none_of(line.begin(), line.end(), [](QChar c) {
        // These are the C0 controls and DEL through the C1 range; a tab counts too.
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    });
    const bool prefixOk = offset == 0 || f[0] == QLatin1String("T") || f[0] == QLatin1String("G");
    h.readable = noControls && prefixOk && h.user.size() <= 32 && h.model.size() <= 8 && h.serialNo.size() <= 8;
    return h;
}

DataFileHeader ParseDataFileHeader(QByteArrayView line)
{
    if (line.size() > kMaxIdentityLineLength) return NoIdentity(); // before the bytes become text
    return ParseDataFileHeader(QString::fromLatin1(line));
}

namespace {
// The model and serial number are the last two fields of the identity line: a comma in either
// would shift every field. It becomes a character the reader keeps, and the log says so.
QString WithoutComma(const QString& field, const QString& what)
{
    if (!field.contains(',')) return field;
    // The copy is needed because the parameter is const; the log line shows both the field as
    // given and as written.
    const QString kept = QString(field).replace(',', kIdentityCommaStandIn);
    WriteLog("The device's " + what + " \"" + field + "\" holds a comma, which the identity line of a data file "
             "cannot hold: it is written as \"" + kept + "\".");
    return kept;
}
} // namespace

QString MakeDataFileHeader(const QString& user, const QString& model, const QString& serialNo,
                           bool isTransmitter, bool isSignalGenerator)
{
    QString line = user.trimmed() + "," + WithoutComma(model.trimmed(), "model") + "," +
                   WithoutComma(serialNo.trimmed(), "serial number");
    // When both flags are set, "G," is prepended last and so comes before "T,".
    if (isTransmitter) line.prepend("T,");
    if (isSignalGenerator) line.prepend("G,");
    return line;
}

bool FileLocked(const QString& path)
{
    // An empty path is reported as locked, so callers never try to use it.
    if (path.isEmpty()) return true;
    if (!QFileInfo::exists(path)) return false;
    QFile f(path);
    // ExistingOnly keeps the open from creating the file; any failure to open, lack of write
    // permission included, counts as locked.
    return !f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

std::optional<DataFileHeader> ReadDataFileHeader(const QString& path)
{
    DataFileIn in(path);
    if (!in.IsOpen()) return std::nullopt;
    QString line;
    if (!in.Lines().ReadHeaderLine(line)) return std::nullopt;
    return ParseDataFileHeader(line);
}

bool FileHasRecords(const QString& path)
{
    DataFileIn in(path);
    if (!in.IsOpen()) return false;
    QString header;
    // AtEnd after the identity line is true when only the end mark or nothing follows, so an end
    // mark on the next line means no records.
    return in.Lines().ReadHeaderLine(header) && !in.Lines().AtEnd();
}

std::optional<DataFileHeader> ReadDataFileHeader(QIODevice& file)
{
    // A new LineReader starts at the device's current position, so the seek is needed; the reading
    // leaves that position moved.
    if (!file.seek(0)) return std::nullopt;
    LineReader lines(&file);
    QString line;
    if (!lines.ReadHeaderLine(line)) return std::nullopt;
    return ParseDataFileHeader(line);
}

bool FileHasRecords(QIODevice& file)
{
    if (!file.seek(0)) return false;
    LineReader lines(&file);
    QString header;
    return lines.ReadHeaderLine(header) && !lines.AtEnd();
}

// The line tests live with the records (header-only, so the container needs no records library).
int IsInvalidRecordLine(QStringView line) { return records::IsLocatorRecordLine(line) ? 0 : 1; }
int IsInvalidRecordLine(QByteArrayView line) { return records::IsLocatorRecordLine(line) ? 0 : 1; }

namespace {
struct InvalidTally {
    QString context;
    QString first;
    qint64 count = 0;
    // The nesting depth of open InvalidRecordReport objects; only the outermost one flushes.
    int openReports = 0;
    // Set while a zero-delay flush is waiting in the event loop, so each burst of failures queues
    // one timer.
    bool flushQueued = false;
};

InvalidTally& Tally()
{
    static InvalidTally t;
    return t;
}

void CountInvalid(QStringView line, const QString& context)
{
    InvalidTally& t = Tally();
    // A reading under another context first logs the old summary, so two readings are never
    // merged.
    if (t.count > 0 && t.context != context) FlushInvalidRecordLog();
    if (t.count++ == 0) {
        t.context = context;
        t.first = line.toString();
    }
    if (t.openReports > 0 || t.flushQueued) return;
    // Without an application object there is no event loop, so each failed line is logged at once.
    if (!QCoreApplication::instance()) {
        FlushInvalidRecordLog();
        return;
    }
    t.flushQueued = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        Tally().flushQueued = false;
        FlushInvalidRecordLog();
    });
}
} // namespace

void FlushInvalidRecordLog()
{
    InvalidTally& t = Tally();
    if (t.count == 0) return;
    QString text = t.context + " - " + t.first + " was detected as invalid";
    // For a count of 3 the text ends "(2 more invalid lines in this reading)".
    if (t.count > 1) text += " (" + QString::number(t.count - 1) + " more invalid lines in this reading)";
    // The context is not cleared; the next first failure overwrites it.
    t.count = 0;
    t.first.clear();
    WriteLog(text + ".");
}

InvalidRecordReport::InvalidRecordReport() { ++Tally().openReports; }

InvalidRecordReport::~InvalidRecordReport()
{
    if (--Tally().openReports == 0) FlushInvalidRecordLog();
}

bool IsValidTransmitterRecord(QStringView line, DeviceKind kind, const QString& context)
{
    // A locator's line is refused without counting, so nothing reaches the log.
    if (kind == DeviceKind::Locator) return false;
    const bool ok = records::IsTransmitterRecordLine(line);
    if (!ok) CountInvalid(line, context);
    return ok;
}

QString GetFirstDataMonth(const QString& path, DeviceKind kind, const PositionTest& hasPosition)
{
    DataFileIn in(path);
    QString line;
    if (!in.IsOpen() || !in.Lines().ReadHeaderLine(line)) return ",,";
    const bool locator = kind == DeviceKind::Locator;
    bool found = false;
    while (in.Lines().ReadLine(line)) {
        // In a locator file a line counts only if it passes the line test and, when a position
        // test is given, carries a position; in any other file the first line after the identity
        // line is taken.
        if (!locator || (IsInvalidRecordLine(line) == 0 && (!hasPosition || hasPosition(line)))) {
            found = true;
            break;
        }
    }
    if (!found) return ",,";
    // Records begin ddmmyy: "150324..." gives "03,24,15".
    return line.mid(2, 2) + "," + line.mid(4, 2) + "," + line.mid(0, 2);
}

QString GetLastDataMonth(const QString& path, DeviceKind kind)
{
    // The report stays open for the whole scan, so every failed transmitter line in it becomes one
    // log line when the function returns.
    const InvalidRecordReport report;
    DataFileIn in(path);
    QString line;
    if (!in.IsOpen() || !in.Lines().ReadHeaderLine(line)) return ",";
    const bool txFile = TransmitterKind(kind);
    QString month, year;
    while (in.Lines().ReadLine(line)) {
        if (txFile && !IsValidTransmitterRecord(line, kind, QString())) continue;
        // Each accepted line overwrites month and year, so the last one wins; with none the result
        // is ",".
        if (txFile || IsInvalidRecordLine(line) == 0) {
            month = line.mid(2, 2);
            year = line.mid(4, 2);
        }
    }
    return month + "," + year;
}

} // namespace kx
