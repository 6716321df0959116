#include "datafile/DataFile.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "datafile/DataFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kx {

DataFileHeader ParseDataFileHeader(const QString& line)
{
    DataFileHeader h;
    const QStringList f = line.split(',');
    const qsizetype n = f.size();
    // The kind comes from the model field, the last but one: searching the whole line would let a
    // locator user name holding "EVN" or "TKW" turn the file into a transmitter's. A line too short
    // to have that field falls back to the whole line.
    const QString kindSource = n >= 3 ? f[n - 2] : line;
    if (kindSource.contains(QLatin1String("EVN"))) {
        h.isTransmitter = true;
        h.kindText = "EVN";
    } else if (kindSource.contains(QLatin1String("TKW"))) {
        h.isSignalGenerator = true;
        h.kindText = "TKW";
    } else {
        h.kindText = "Locator";
    }
    const int offset = (h.isTransmitter || h.isSignalGenerator) ? 1 : 0; // the "T," or "G," prefix
    if (n < offset + 3) return h;
    h.serialNo = f[n - 1];
    h.model = f[n - 2];
    h.user = f.mid(offset, n - 2 - offset).join(',');
    h.hasIdentity = true;
    return h;
}

QString MakeDataFileHeader(const QString& user, const QString& model, const QString& serialNo,
                           bool isTransmitter, bool isSignalGenerator)
{
    QString line = user.trimmed() + "," + model.trimmed() + "," + serialNo.trimmed();
    if (isTransmitter) line.prepend("T,");
    if (isSignalGenerator) line.prepend("G,");
    return line;
}

QString CurrentDataFilePath() { return App().DataPath + "/" + App().DataFileName; }

bool FileLocked(const QString& path)
{
    if (path.isEmpty()) return true;
    if (!QFileInfo::exists(path)) return false;
    QFile f(path);
    return !f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly);
}

bool ReadDataFileHeader(const QString& path)
{
    DataFileIn in(path);
    if (!in.IsOpen()) return false;
    QString line;
    if (!in.Lines().ReadHeaderLine(line)) return false;
    const DataFileHeader h = ParseDataFileHeader(line);
    AppState& a = App();
    a.IsTransmitter = h.isTransmitter;
    a.IsSignalGenerator = h.isSignalGenerator;
    a.DeviceKindText = h.kindText;
    if (!h.hasIdentity) return false;
    a.DeviceSerialNo = h.serialNo;
    a.DeviceModel = h.model;
    a.DeviceUser = h.user;
    return true;
}

bool FileHasRecords(const QString& path)
{
    DataFileIn in(path);
    if (!in.IsOpen()) return false;
    QString header;
    return in.Lines().ReadHeaderLine(header) && !in.Lines().AtEnd();
}

bool DataFileHasRecords() { return FileHasRecords(CurrentDataFilePath()); }

bool TempFileHasRecords() { return FileHasRecords(App().TempFilePath); }

namespace {
template <typename Ch> bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }
template <typename Ch> bool IsUpperHex(Ch c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

template <typename View> int InvalidRecordLine(View line)
{
    if (line.size() < 32) return 1;
    for (auto c : line) {
        const bool ok = IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return 1;
    }
    return 0;
}

template <typename View> bool TransmitterRecordLine(View line)
{
    bool ok = line.size() == 16;
    for (qsizetype i = 0; ok && i < 16; ++i) ok = i < 12 ? IsDigit(line[i]) : IsUpperHex(line[i]);
    return ok;
}
} // namespace

int IsInvalidRecordLine(QStringView line) { return InvalidRecordLine(line); }
int IsInvalidRecordLine(QByteArrayView line) { return InvalidRecordLine(line); }

bool IsTransmitterRecordLine(QByteArrayView line) { return TransmitterRecordLine(line); }

bool IsValidTransmitterRecord(QStringView line, const QString& context)
{
    if (App().DeviceKindText == QLatin1String("Locator")) return false;
    const bool ok = TransmitterRecordLine(line);
    if (!ok) WriteLog(context + " - " + line.toString() + " was detected as invalid.");
    return ok;
}

QString GetFirstDataMonth(const PositionTest& hasPosition)
{
    DataFileIn in(CurrentDataFilePath());
    QString line;
    if (!in.IsOpen() || !in.Lines().ReadHeaderLine(line)) return ",,";
    const bool locator = !App().IsTransmitter && !App().IsSignalGenerator;
    bool found = false;
    while (in.Lines().ReadLine(line)) {
        if (!locator || (IsInvalidRecordLine(line) == 0 && (!hasPosition || hasPosition(line)))) {
            found = true;
            break;
        }
    }
    if (!found) return ",,";
    return line.mid(2, 2) + "," + line.mid(4, 2) + "," + line.mid(0, 2);
}

QString GetLastDataMonth()
{
    DataFileIn in(CurrentDataFilePath());
    QString line;
    if (!in.IsOpen() || !in.Lines().ReadHeaderLine(line)) return ",";
    const bool locatorKind = App().DeviceKindText == QLatin1String("Locator");
    const bool txFile = App().IsTransmitter || App().IsSignalGenerator;
    QString month, year;
    while (in.Lines().ReadLine(line)) {
        if (!locatorKind && !IsValidTransmitterRecord(line, QString())) continue;
        if (txFile || IsInvalidRecordLine(line) == 0) {
            month = line.mid(2, 2);
            year = line.mid(4, 2);
        }
    }
    return month + "," + year;
}

} // namespace kx
