// Data files and the transfer's temporary file, as any bytes can make them: the line reader, the
// identity line, the record line tests, the first and last month, and the write-out of a
// temporary file into a data file, read back.
//
// The first byte picks the options (device kind, From date, incomplete or not); the rest is the file.
#include "FuzzCheck.h"
#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "datafile/DataFileWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <memory>
#include <vector>

using namespace kx;

namespace {

std::unique_ptr<QTemporaryDir> dir;

// The reading rule, written out plainly: lines end at CR, LF or CR LF, the first end mark ends
// the input.
std::vector<QByteArray> ReferenceLines(const QByteArray& bytes)
{
    const qsizetype mark = bytes.indexOf(kEndMark);
    QByteArray text = mark < 0 ? bytes : bytes.left(mark);
    text.replace("\r\n", "\n").replace('\r', '\n');
    std::vector<QByteArray> lines;
    for (const QByteArray& l : text.split('\n')) lines.push_back(l);
    if (!text.isEmpty() && text.endsWith('\n')) lines.pop_back(); // a last line end starts no line
    if (text.isEmpty()) lines.clear();
    return lines;
}

std::vector<QByteArray> ReadLines(QIODevice* dev)
{
    LineReader r(dev);
    std::vector<QByteArray> lines;
    QByteArray line;
    while (r.ReadLine(line)) lines.push_back(line);
    return lines;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? f.readAll() : QByteArray();
}

// A record of the temporary file is in the data file as a line of its own, or inside a comment
// line (a record cut off mid-transfer is kept that way).
bool Kept(const std::vector<QByteArray>& out, const QByteArray& record)
{
    for (const QByteArray& l : out)
        if (l == record || (l.startsWith("//") && l.contains(record))) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dir = std::make_unique<QTemporaryDir>();
    AppState& a = App();
    a.DataPath = dir->path();
    a.TempFilePath = dir->path() + "/~tmp";
    a.LogFilePath.clear(); // the log is skipped
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = size > 0 ? data[0] : 0;
    QByteArray bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), qsizetype(size > 0 ? size - 1 : 0));

    // The line reader agrees with the rule.
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    const std::vector<QByteArray> ref = ReferenceLines(bytes);
    KX_FUZZ_CHECK(ReadLines(&buf) == ref);

    AppState& a = App();
    static const DeviceKind kinds[] = {DeviceKind::Locator, DeviceKind::Transmitter, DeviceKind::SignalGenerator,
                                       DeviceKind::Locator};
    static const char* fromDates[] = {"", "01-01-00", "15-06-19", "3x-1/-99"};
    const DeviceKind kind = kinds[flags & 3];
    const QString fromDate = QString::fromLatin1(fromDates[(flags >> 2) & 3]);
    const bool incomplete = flags & 16;

    // Identity line and record tests on every line.
    if (!ref.empty()) (void)ParseDataFileHeader(QString::fromLatin1(ref.front()));
    for (const QByteArray& l : ref) {
        const QString s = QString::fromLatin1(l);
        (void)IsInvalidRecordLine(s);
        (void)IsValidTransmitterRecord(s, kind, "fuzz");
        (void)RecordDate(l);
    }

    // The temporary file becomes a data file.
    {
        QFile t(a.TempFilePath);
        KX_FUZZ_CHECK(t.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
                      t.write(bytes) == bytes.size());
    }
    size_t header = 0;
    while (header < ref.size() && ref[header].startsWith("//")) ++header;
    KX_FUZZ_CHECK(FileHasRecords(a.TempFilePath) == (header + 1 < ref.size()));

    const WriteOutResult w = WriteDataFileFromTemp(
        {a.TempFilePath, a.DataPath, "fuzz.kdf", fromDate, kind, incomplete ? QStringLiteral("fuzzed.") : QString(), {}});
    KX_FUZZ_CHECK(w.ok);
    const QByteArray written = ReadFile(w.path);
    KX_FUZZ_CHECK(written.endsWith("\x1A\r\n"));
    QBuffer outBuf(const_cast<QByteArray*>(&written));
    outBuf.open(QIODevice::ReadOnly);
    std::vector<QByteArray> out = ReadLines(&outBuf);
    if (incomplete) {
        KX_FUZZ_CHECK(!out.empty() && out.front().startsWith("//")); // the note that says why
        out.erase(out.begin());
    }
    // The identity line first, then every record from the From date on, in order.
    const QDate from = RecordDate(QByteArray(fromDate.toLatin1()).remove(5, 1).remove(2, 1));
    const bool filter = (flags & 3) == 0 || (flags & 3) == 3;
    std::vector<QByteArray> expected;
    expected.push_back(ref.empty() ? QByteArray() : ref.front());
    for (size_t i = 1; i < ref.size(); ++i) {
        const QDate d = RecordDate(ref[i]);
        if (filter && from.isValid() && d.isValid() && d < from) continue;
        expected.push_back(ref[i]);
    }
    if (incomplete) {
        KX_FUZZ_CHECK(!out.empty() && out.front() == expected.front());
        for (size_t i = 1; i < expected.size(); ++i) KX_FUZZ_CHECK(Kept(out, expected[i]));
    } else {
        KX_FUZZ_CHECK(out == expected);
    }

    // The written file read as the current data file.
    SetCurrentDataFile(a.DataPath + "/" + w.fileName);
    (void)ReadDataFileHeader(w.path);
    (void)FileHasRecords(CurrentDataFilePath());
    (void)GetFirstDataMonth(w.path, kind);
    (void)GetFirstDataMonth(w.path, kind, [](QStringView l) { return l.size() > 40; });
    (void)GetLastDataMonth(w.path, kind);
    KX_FUZZ_CHECK(::unlink(QFile::encodeName(w.path).constData()) == 0);
    ::unlink(QFile::encodeName(a.TempFilePath).constData());
    return 0;
}
