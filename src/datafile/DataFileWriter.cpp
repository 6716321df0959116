#include "datafile/DataFileWriter.h"

#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "platform/SaveFile.h"
#include "platform/UniqueFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {
int TwoDigits(const char* p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

QDate DateFrom(const char* day, const char* month, const char* year)
{
    const int d = TwoDigits(day), m = TwoDigits(month), y = TwoDigits(year);
    if (d < 0 || m < 0 || y < 0) return {};
    return QDate(2000 + y, m, d); // invalid for impossible days and months
}

QString BeforeExtension(const QString& fileName, const QString& text)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot <= 0) return fileName + text;
    return fileName.left(dot) + text + fileName.mid(dot);
}

bool NameTaken(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// "name.kdf" -> "name (n).kdf"
QString Numbered(const QString& fileName, int n)
{
    return n <= 1 ? fileName : BeforeExtension(fileName, " (" + QString::number(n) + ")");
}
} // namespace

QDate RecordDate(const QByteArray& line)
{
    if (line.size() < 6) return {};
    const char* p = line.constData();
    return DateFrom(p, p + 2, p + 4);
}

QString IncompleteFileName(const QString& fileName) { return BeforeExtension(fileName, " [Incomplete]"); }

QByteArray CutRecordLine(const QByteArray& bytes) { return kCutRecordPrefix + bytes; }

WriteOutResult WriteDataFileFromTemp(const WriteOutRequest& request)
{
    const QString& incompleteNote = request.incompleteNote;
    const QByteArray& streamEnd = request.streamEnd;
    WriteOutResult r;

    DataFileIn byName(request.temp ? QString() : request.tempPath);
    if (request.temp ? !request.temp->seek(0) : !byName.IsOpen()) {
        r.error = "The temporary file " + request.tempPath + " cannot be read.";
        return r;
    }
    LineReader heldLines(request.temp);
    LineReader& reader = request.temp ? heldLines : byName.Lines();

    // Written whole under a hidden name of its own through the save helper (every byte written or
    // the reason kept, in place only after the last), then moved to a free name below. The name
    // is created first, so the save replaces only a file of this write's own.
    UniqueFile placeholder;
    QString reason;
    if (!placeholder.Create(request.dataPath, ".~kdf-", {}, &reason)) {
        r.error = "A file cannot be created in " + request.dataPath + ": " + WriteFailureText(QFileDevice::OpenError, reason);
        return r;
    }
    placeholder.Close();
    const QString staging = placeholder.CreatedPath();
    QSaveFile out(staging);
    if (!OpenToSave(out)) {
        r.error = "A file cannot be created in " + request.dataPath + ": " + WriteFailureText(out);
        QFile::remove(staging);
        return r;
    }
    // Lines gather into blocks: a write per line would be a system call per line.
    constexpr qsizetype kBlock = 1 << 20;
    QByteArray block;
    block.reserve(kBlock + 4096);
    bool failed = false;
    const auto put = [&](const QByteArray& bytes) {
        block += bytes;
        block += "\r\n";
        if (block.size() < kBlock || failed) return;
        failed = !WriteAll(out, block);
        block.resize(0); // keeps its room for the next block
    };

    QDate from;
    const QByteArray fromText = request.fromDate.toLatin1();
    if (fromText.size() >= 8) from = DateFrom(fromText.constData(), fromText.constData() + 3, fromText.constData() + 6);
    const bool filterByDate = request.kind == DeviceKind::Locator && from.isValid();

    const bool incomplete = !incompleteNote.isEmpty();
    if (incomplete) put("// Incomplete transfer: " + incompleteNote.toLatin1());
    QByteArray line;
    reader.ReadLine(line); // the identity line
    put(line);
    bool endSeen = streamEnd.isEmpty() || !incomplete;
    qint64 lines = 0; // after the identity line
    auto writeLine = [&](const QByteArray& bytes) {
        put(bytes);
        ++lines;
    };
    auto writeRecord = [&](const QByteArray& record) {
        const QDate d = filterByDate ? RecordDate(record) : QDate();
        if (!d.isValid() || d >= from) writeLine(record);
        else ++r.beforeFrom;
    };
    while (!failed && reader.ReadLine(line)) {
        const bool ended = reader.LastLineEnded();
        if (!endSeen) {
            const qsizetype at = line.indexOf(streamEnd);
            if (at >= 0) {
                endSeen = true;
                // What stood before the marker on its line never got its line end; what follows
                // it on the line goes on as a line of its own.
                if (at > 0) writeLine(CutRecordLine(line.left(at)));
                line.remove(0, at + streamEnd.size());
                if (line.isEmpty()) continue;
            }
        }
        if (incomplete && !ended) writeLine(CutRecordLine(line));
        else writeRecord(line);
    }
    if (!failed && request.onlyWithRecords && lines == 0) {
        r.noRecords = true; // the save is dropped with `out`: nothing was put in place
        QFile::remove(staging);
        return r;
    }
    block += "\x1A\r\n";
    if (failed || !WriteAll(out, block)) {
        r.error = WriteFailureText(out);
        out.cancelWriting();
        QFile::remove(staging);
        return r;
    }
    // On the disk before it gets its name: a data file is what was received.
    if (::fsync(out.handle()) != 0) {
        r.error = WriteFailureText(QFileDevice::WriteError, qt_error_string(errno));
        out.cancelWriting();
        QFile::remove(staging);
        return r;
    }
    if (!out.commit()) {
        r.error = WriteFailureText(out);
        QFile::remove(staging);
        return r;
    }
    const QString& tmpName = staging;

    const QString wanted = incompleteNote.isEmpty() ? request.fileName : IncompleteFileName(request.fileName);
    for (int n = 1; n < 1000; ++n) {
        const QString name = Numbered(wanted, n);
        const QString path = request.dataPath + "/" + name;
        QString why;
        if (RenameNoReplace(tmpName, path, &why)) {
            r.ok = true;
            r.path = path;
            r.fileName = name;
            return r;
        }
        if (!NameTaken(path)) { // a dangling link takes a name too
            r.error = "The data file " + path + " cannot be created (" + why + ").";
            break;
        }
    }
    if (r.error.isEmpty()) r.error = "No free name for the data file " + wanted + ".";
    QFile::remove(tmpName);
    return r;
}

} // namespace kx
