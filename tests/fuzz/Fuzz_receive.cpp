// The main port's receive side fed a device stream cut into blocks of any sizes: records, end
// marks, "ABORT" and "#PD" anywhere, split between blocks. The transfer's outcome and its data
// file are what a plain reading of the stream says: the first "#PD" before any end mark powers
// down, else the first end mark ends the transfer (aborted only for an "ABORT" before it), else the
// way the input's end is taken; the file holds the lines that arrived before that point, in
// order, each once, byte for byte, a cut-off last record as its comment line.
//
// Byte 0 picks the options: bits 0-1 how a transfer still running at the end of the input ends
// (port gone, port error, inactivity, or no transfer at all), bit 2 a self-test capture instead,
// bits 4-7 the largest block (2^n bytes). Byte 1 seeds the block sizes; the rest is the stream.
// Inputs reach 64 KB (-max_len is set unless given).
#include "FuzzCheck.h"
#include "core/AppState.h"
#include "core/StatusLine.h"
#include "datafile/DataFileReader.h"
#include "datafile/DataFileWriter.h"
#include "link/ReceiveHandler.h"
#include "common/doubles/TestServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace kx;

namespace {

std::unique_ptr<QTemporaryDir> dir;
DIR* listing = nullptr; // the data folder, kept open: opening it per input costs more than the input
TestServices* services = nullptr;

const QByteArray kIdentity = "Fuzz Team,ARQ4,00012345";

// The reading rule: a line ends at CR, at LF, or at CR LF. lastEnded tells whether the last line
// had its line end.
std::vector<QByteArray> Lines(const QByteArray& text, bool* lastEnded)
{
    std::vector<QByteArray> lines;
    *lastEnded = true;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype cr = pos;
        while (cr < text.size() && text[cr] != '\r' && text[cr] != '\n') ++cr;
        if (cr == text.size()) {
            lines.push_back(text.mid(pos));
            *lastEnded = false;
            break;
        }
        lines.push_back(text.mid(pos, cr - pos));
        pos = cr + 1;
        if (text[cr] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? f.readAll() : QByteArray();
}

struct Expected {
    TransferOutcome outcome = TransferOutcome::Complete;
    QByteArray file; // empty: no data file
    bool incomplete = false;
};

// What the transfer of this stream must end with, read plainly from the stream.
Expected ExpectedEnd(const QByteArray& stream, int ending)
{
    Expected x;
    const qsizetype end = stream.indexOf(kEndMark), pd = stream.indexOf("#PD"), abort = stream.indexOf("ABORT");
    QByteArray kept;
    QByteArray note;
    bool aborted = false;
    if (pd >= 0 && (end < 0 || pd < end)) {
        x.outcome = TransferOutcome::PowerDown;
        kept = stream.left(pd);
        note = "the device powered down.";
    } else if (end >= 0) {
        kept = stream.left(end);
        aborted = abort >= 0 && abort < end;
        if (aborted) {
            x.outcome = TransferOutcome::Aborted;
            note = "the device aborted the transfer.";
        } else {
            x.outcome = kept.isEmpty() ? TransferOutcome::NoData : TransferOutcome::Complete;
        }
    } else {
        kept = stream;
        static const TransferOutcome outcomes[] = {TransferOutcome::PortGone, TransferOutcome::PortError,
                                                   TransferOutcome::TimedOut};
        static const char* notes[] = {"the connection to the device ended.", "the connection to the device failed.",
                                      "nothing more arrived from the device."};
        x.outcome = outcomes[ending];
        note = notes[ending];
    }
    if (kept.isEmpty()) return x;
    x.incomplete = !note.isEmpty();

    bool lastEnded = true;
    std::vector<QByteArray> lines = Lines(kIdentity + "\r\n" + kept, &lastEnded);
    std::vector<QByteArray> out;
    bool abortSeen = !aborted;
    for (size_t i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        const bool ended = i + 1 < lines.size() || lastEnded;
        // The device's "ABORT" is no record: what stood before it on its line is a cut record,
        // what follows it goes on as a line.
        if (!abortSeen) {
            if (const qsizetype at = line.indexOf("ABORT"); at >= 0) {
                abortSeen = true;
                if (at > 0) out.push_back(CutRecordLine(line.left(at)));
                line.remove(0, at + 5);
                if (line.isEmpty()) continue;
            }
        }
        out.push_back(x.incomplete && !ended ? CutRecordLine(line) : line);
    }
    if (out.empty()) {
        x.incomplete = false; // nothing but the device's word arrived: no file
        return x;
    }
    if (x.incomplete) x.file = "// Incomplete transfer: " + note + "\r\n";
    x.file += kIdentity + "\r\n";
    for (const QByteArray& l : out) x.file += l + "\r\n";
    x.file += "\x1A\r\n";
    return x;
}

// Every entry of the data folder, hidden ones too, sorted.
QStringList DataFolderFiles()
{
    QStringList names;
    rewinddir(listing); // reads the folder as it is now
    while (const dirent* e = readdir(listing)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(QFile::decodeName(e->d_name));
    }
    names.sort();
    return names;
}

void ClearDataFolder(const QStringList& names)
{
    for (const QString& n : names) ::unlink(QFile::encodeName(App().DataPath + "/" + n).constData());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Streams of up to 64 KB: more than the corpus's largest input would give by default.
    bool maxLenGiven = false;
    for (int i = 1; i < *argc; ++i) maxLenGiven |= std::strncmp((*argv)[i], "-max_len=", 9) == 0;
    if (!maxLenGiven) {
        static std::vector<char*> args;
        args.assign(*argv, *argv + *argc);
        args.push_back(const_cast<char*>("-max_len=65536"));
        args.push_back(nullptr);
        *argv = args.data();
        ++*argc;
    }
    new QCoreApplication(*argc, *argv); // timers need one
    services = new TestServices;
    services->clock.Set(QDateTime(QDate(2024, 3, 6), QTime(10, 0, 0)));
    dir = std::make_unique<QTemporaryDir>();
    listing = opendir(QFile::encodeName(dir->path()).constData());
    KX_FUZZ_CHECK(listing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    quint32 seed = data[1] * 2654435761u + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    ResetAppState();
    AppState& a = App();
    a.DataPath = dir->path();
    a.TempFilePath = a.DataPath + "/~tmp";
    services->prompter.shown.clear();


    ReceiveHandler handler;
    int transferEnds = 0;
    TransferEnd last;
    QObject::connect(&handler, &ReceiveHandler::finished, [&](const TransferEnd& e) {
        if (e.transferRan) {
            ++transferEnds;
            last = e;
        }
    });
    TransferSession session(handler, {[](const QByteArray&) { return true; }, {}, {}});

    const int ending = flags & 3;
    const bool selfTest = flags & 4;
    bool started = false;
    if (selfTest) {
        KX_FUZZ_CHECK(handler.BeginSelfTestCapture(a.DataPath));
    } else if (ending != 3) {
        TransferSetup setup;
        setup.shown = {"ARQ4", "00012345", "Fuzz Team"};
        setup.kindText = "Locator";
        setup.dataPath = a.DataPath;
        const auto r = session.StartTransferByDate(QDate(2000, 1, 1), QDate(2099, 12, 31), setup);
        KX_FUZZ_CHECK(r == TransferSession::StartResult::Started);
        started = true;
    }
    const int maxBlock = 1 << (flags >> 4);
    for (qsizetype pos = 0; pos < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const int n = 1 + int((seed >> 8) % quint32(maxBlock));
        handler.Feed(stream.mid(pos, n)); // a block of its own, as a port read gives it
        pos += n;
    }
    if (handler.state() != ReceiveHandler::State::Idle) {
        if (ending == 0) handler.EndOnPortGone("gone", true);
        else if (ending == 1) handler.HandlePortError(9);
        else handler.OnInactivityTimeout();
    }
    handler.CancelSelfTestCapture();
    KX_FUZZ_CHECK(handler.state() == ReceiveHandler::State::Idle && !handler.Busy());
    Status().StopTransferFlash();

    const QStringList files = DataFolderFiles();
    if (started) {
        KX_FUZZ_CHECK(transferEnds == 1);
        KX_FUZZ_CHECK(!QFile::exists(handler.Target().tempPath)); // removed, or written into the data file
        QByteArray s = stream;
        s.removeIf([](char c) { return c == '\0'; }); // the port drops NUL bytes
        const Expected x = ExpectedEnd(s, ending);
        KX_FUZZ_CHECK(last.outcome == x.outcome);
        KX_FUZZ_CHECK(last.dataFilePath.isEmpty() == x.file.isEmpty());
        if (!x.file.isEmpty()) {
            KX_FUZZ_CHECK(last.incomplete == x.incomplete);
            KX_FUZZ_CHECK(last.dataFilePath.endsWith(" [Incomplete].kdf") == x.incomplete);
            KX_FUZZ_CHECK(ReadFile(last.dataFilePath) == x.file);
            KX_FUZZ_CHECK(files == QStringList{QFileInfo(last.dataFilePath).fileName()});
        } else {
            KX_FUZZ_CHECK(files.isEmpty());
        }
    } else if (!selfTest) {
        KX_FUZZ_CHECK(transferEnds == 0 && files.isEmpty());
    }
    ClearDataFolder(files);
    return 0;
}
