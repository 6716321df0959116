// The main port's receive side fed a device stream cut into blocks of any sizes: records, end
// marks, "ABORT" and "#PD" anywhere, split between blocks. Whatever ends the transfer, every line
// that arrived before the end mark or the power-down message is in the data file, either as a
// line of its own or (a record cut off) inside a comment line.
//
// Byte 0 picks the options: bits 0-1 how a transfer still running at the end of the input ends
// (port gone, port error, inactivity, or no transfer at all), bit 2 a self-test capture instead,
// bits 4-7 the largest block (2^n bytes). Byte 1 seeds the block sizes; the rest is the stream.
#include "FuzzCheck.h"
#include "core/AppState.h"
#include "core/StatusLine.h"
#include "datafile/DataFileReader.h"
#include "link/ReceiveHandler.h"
#include "common/doubles/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

using namespace kx;

namespace {

std::unique_ptr<QTemporaryDir> dir;
TestServices* services = nullptr;

const QByteArray kIdentity = "Fuzz Team,ARQ4,00012345";

std::vector<QByteArray> Lines(const QByteArray& text)
{
    std::vector<QByteArray> lines;
    QByteArray copy = text;
    qsizetype pos = 0;
    while (pos < copy.size()) {
        const qsizetype cr = copy.indexOf('\r', pos);
        if (cr < 0) {
            lines.push_back(copy.mid(pos));
            break;
        }
        lines.push_back(copy.mid(pos, cr - pos));
        pos = cr + 1;
        if (pos < copy.size() && copy[pos] == '\n') ++pos;
    }
    return lines;
}

std::vector<QByteArray> FileLines(const QString& path)
{
    DataFileIn in(path);
    std::vector<QByteArray> lines;
    QByteArray line;
    while (in.IsOpen() && in.Lines().ReadLine(line)) lines.push_back(line);
    return lines;
}

bool Kept(const std::vector<QByteArray>& out, const QByteArray& record)
{
    for (const QByteArray& l : out)
        if (l == record || (l.startsWith("//") && l.contains(record))) return true;
    return false;
}

void ClearDataFolder()
{
    QDir d(App().DataPath);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden)) d.remove(n);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv); // timers need one
    services = new TestServices;
    services->clock.Set(QDateTime(QDate(2024, 3, 6), QTime(10, 0, 0)));
    dir = std::make_unique<QTemporaryDir>();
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

    std::vector<QByteArray> blocks;
    const int maxBlock = 1 << (flags >> 4);
    for (qsizetype pos = 0; pos < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const int n = 1 + int((seed >> 8) % quint32(maxBlock));
        blocks.push_back(stream.mid(pos, n));
        pos += n;
    }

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
        KX_FUZZ_CHECK(handler.BeginSelfTestCapture(a.DataPath + "/capture.txt"));
    } else if (ending != 3) {
        TransferSetup setup;
        setup.shown = {"ARQ4", "00012345", "Fuzz Team"};
        setup.kindText = "Locator";
        setup.dataPath = a.DataPath;
        setup.tempPath = a.TempFilePath;
        const auto r = session.StartTransferByDate(QDate(2000, 1, 1), QDate(2099, 12, 31), setup);
        KX_FUZZ_CHECK(r == TransferSession::StartResult::Started);
        started = true;
    }
    for (const QByteArray& b : blocks) handler.Feed(b);
    if (handler.state() != ReceiveHandler::State::Idle) {
        if (ending == 0) handler.EndOnPortGone("gone", true);
        else if (ending == 1) handler.HandlePortError(9);
        else handler.OnInactivityTimeout();
    }
    handler.CancelSelfTestCapture();
    KX_FUZZ_CHECK(handler.state() == ReceiveHandler::State::Idle && !handler.Busy());
    Status().StopTransferFlash();

    if (started) {
        KX_FUZZ_CHECK(transferEnds == 1);
        KX_FUZZ_CHECK(!QFile::exists(a.TempFilePath)); // removed, or written into the data file
        // What the data file must hold: the identity line and the stream up to the first end mark
        // or power-down message, NUL bytes dropped.
        QByteArray s = stream;
        s.removeIf([](char c) { return c == '\0'; });
        qsizetype cut = s.size();
        for (const qsizetype at : {s.indexOf(kEndMark), s.indexOf("#PD")})
            if (at >= 0 && at < cut) cut = at;
        const std::vector<QByteArray> sent = Lines(kIdentity + "\r\n" + s.left(cut));
        bool records = false;
        for (size_t i = 1; i < sent.size(); ++i) records |= !sent[i].contains("ABORT");
        // A stream of nothing but the "ABORT" text may or may not leave a file.
        if (sent.size() <= 1) KX_FUZZ_CHECK(last.dataFilePath.isEmpty());
        if (records) KX_FUZZ_CHECK(!last.dataFilePath.isEmpty());
        if (records) {
            const std::vector<QByteArray> out = FileLines(last.dataFilePath);
            for (const QByteArray& l : sent)
                if (!l.contains("ABORT")) KX_FUZZ_CHECK(Kept(out, l));
        }
    }
    ClearDataFolder();
    return 0;
}
