// The locator loader's replies during a programming run, spread over several reads of a real port
// (a pseudo-terminal; the target plays the locator). Whatever the replies, the run goes as a plain
// reading of them says: the image goes out, each line followed by LF CR, only after "Waiting for
// File" stood in what arrived since the last line feed (CRs and NULs dropped); "Complete" after that
// ends the run, a success only when every line had left the port by then; nothing else ends it.
// Once the loader has asked for the file, a later run on the same exchange sends at once.
//
// Byte 0 picks the options: bits 0-1 the image's line count less one, bit 2 a second run after the
// first (the first run's reads end at two NULs in a row). The rest is the locator's replies, one
// read after another, a NUL between two (the port drops NULs, so a read never holds one).
//
// Each input starts on an exchange as good as new, its port open: one whose loader never asked and
// whose port stayed open serves the next input too, for opening a port takes a lock file written
// through to disk, and that was most of an input's time. Any other is replaced when its input ends.
#include "FuzzCheck.h"
#include "Pty.h"
#include "firmware/LoaderExchange.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cerrno>
#include <memory>
#include <unistd.h>

using namespace kx;

namespace {

std::unique_ptr<sim::Pty> pty;
std::unique_ptr<LoaderExchange> ready;

const QString kWaiting = QStringLiteral("Waiting for File");
const QString kComplete = QStringLiteral("Complete");

// What the target's end of the line has received from the exchange so far.
QByteArray written;

void Drain()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pty->MasterFd(), buf, sizeof buf);
        if (n > 0) written.append(buf, qsizetype(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
}

// Runs the event loop until done() holds; each round waits for something to happen.
template <class F>
void RunUntil(F&& done)
{
    for (int round = 0; !done(); ++round) {
        KX_FUZZ_CHECK(round < 100000);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The exchange's output leaves the port, and the port has said so, before the locator's next read
// arrives. (It is a few dozen bytes a run, so the line never fills, and Drain() can wait till the
// run's end.)
void Flush(LoaderExchange& ex)
{
    RunUntil([&] {
        return !ex.Port().IsOpen() ||
               (ex.Port().BytesToWrite() == 0 && ex.CurrentState() != LoaderExchange::State::Sending);
    });
}

void NewExchange()
{
    ready = std::make_unique<LoaderExchange>();
    KX_FUZZ_CHECK(ready->OpenPort(pty->SlavePath()) == SerialPort::OpenResult::Ok);
}

struct Read {
    QByteArray data;
    qint64 queued; // what the port still held when the read arrived
};

// A plain reading of one run's reads.
struct Reference {
    bool asked = false;    // the loader asked for the file in an earlier run
    bool sending = false;  // the image has been queued
    bool ended = false;
    bool ok = false;
    QString line, lastLine;

    void Run(const std::vector<Read>& reads)
    {
        // A run starts from nothing the locator said before it.
        sending = asked;
        ended = ok = false;
        line.clear();
        lastLine.clear();
        for (const Read& r : reads) {
            qint64 queued = r.queued;
            for (const char c : r.data) {
                if (ended) return;
                if (c == '\r' || c == '\0') continue;
                if (c == '\n') {
                    if (!line.trimmed().isEmpty()) lastLine = line.trimmed();
                    line.clear();
                    continue;
                }
                line += QChar::fromLatin1(c);
                if (line.size() > 256) line = line.right(256);
                if (!sending && line.endsWith(kWaiting)) {
                    line.clear();
                    lastLine = kWaiting;
                    sending = asked = true;
                    queued = 1; // queued now, so nothing of it has gone out
                } else if (sending && line.endsWith(kComplete)) {
                    ended = true;
                    ok = queued == 0;
                }
            }
        }
    }
    QString LastText() const { return line.trimmed().isEmpty() ? lastLine : line.trimmed(); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    pty = std::make_unique<sim::Pty>();
    QString error;
    KX_FUZZ_CHECK(pty->Open(&error));
    NewExchange();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int lineCount = 1 + (data[0] & 3);
    const bool twoRuns = data[0] & 4;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    std::vector<std::vector<QByteArray>> runs(1);
    for (const QByteArray& piece : rest.split('\0')) {
        if (!piece.isEmpty()) runs.back().push_back(piece);
        else if (twoRuns && runs.size() == 1 && !runs.back().empty()) runs.emplace_back();
    }
    if (twoRuns && runs.size() == 1) runs.emplace_back();

    std::vector<QByteArray> image;
    for (int i = 0; i < lineCount; ++i) image.push_back("%0A81741000" + QByteArray::number(i));
    QByteArray sentImage;
    for (const QByteArray& l : image) sentImage += l + "\n\r";

    Drain();
    written.clear();
    std::unique_ptr<LoaderExchange> owned = std::move(ready);
    LoaderExchange& ex = *owned;
    QObject listener; // this input's connections end with it
    Reference ref;
    std::vector<Read> reads;
    qint64 got = 0; // the bytes of this run's reads
    QObject::connect(&ex, &LoaderExchange::received, &listener, [&](const QByteArray& d) {
        reads.push_back({d, ex.Port().BytesToWrite()});
        got += d.size();
    });
    int finishes = 0;
    bool finishedOk = false;
    QString message;
    QObject::connect(&ex, &LoaderExchange::finished, &listener, [&](bool ok, const QString& m) {
        ++finishes;
        finishedOk = ok;
        message = m;
    });

    QByteArray expected; // what the port must have sent, whole or (after a failure) its start
    for (const std::vector<QByteArray>& blocks : runs) {
        if (!ex.Port().IsOpen()) KX_FUZZ_CHECK(ex.OpenPort(pty->SlavePath()) == SerialPort::OpenResult::Ok);
        reads.clear();
        got = 0;
        finishes = 0;
        const bool askedBefore = ref.asked;
        KX_FUZZ_CHECK(ex.Start(image));
        expected += "#@!";
        if (askedBefore) expected += sentImage;
        qint64 fed = 0;
        for (const QByteArray& b : blocks) {
            Flush(ex);
            if (!ex.Port().IsOpen()) break; // a failed run has closed its port
            for (qsizetype at = 0; at < b.size() && ex.Port().IsOpen();) {
                const ssize_t n = ::write(pty->MasterFd(), b.constData() + at, size_t(b.size() - at));
                if (n > 0) at += n;
                else QCoreApplication::processEvents(); // the line is full until the port reads
            }
            fed += b.size();
            RunUntil([&] { return got == fed || !ex.Port().IsOpen(); });
        }
        Flush(ex);

        Reference plain = ref;
        plain.Run(reads);
        if (plain.sending && !askedBefore) expected += sentImage;
        KX_FUZZ_CHECK(finishes == (plain.ended ? 1 : 0));
        KX_FUZZ_CHECK(ex.LoaderAskedForFile() == plain.asked);
        if (plain.ended) {
            KX_FUZZ_CHECK(finishedOk == plain.ok);
            KX_FUZZ_CHECK(ex.CurrentState() == (plain.ok ? LoaderExchange::State::Complete : LoaderExchange::State::Failed));
            if (plain.ok) {
                // (The count of lines out may lag: the port can have sent them before it says so.)
                KX_FUZZ_CHECK(message.isEmpty());
            } else {
                KX_FUZZ_CHECK(message.startsWith("The locator reported completion after only ") &&
                              message.contains(" of " + QString::number(lineCount) + " lines had been sent"));
            }
        } else {
            KX_FUZZ_CHECK(ex.CurrentState() == (plain.sending ? LoaderExchange::State::WaitingForComplete
                                                               : LoaderExchange::State::WaitingForLoader));
            KX_FUZZ_CHECK(ex.LastText() == plain.LastText());
            ex.Cancel();
            KX_FUZZ_CHECK(ex.CurrentState() == LoaderExchange::State::Idle);
        }
        ref.asked = plain.asked;
        Drain();
        KX_FUZZ_CHECK(expected.startsWith(written));
        if (!plain.ended || plain.ok) KX_FUZZ_CHECK(written == expected);
        expected = written; // a failed run's port lost what it still held
    }
    if (ex.Port().IsOpen() && !ex.LoaderAskedForFile() && ex.CurrentState() == LoaderExchange::State::Idle) {
        ready = std::move(owned);
    } else {
        owned.reset(); // its port closes first
        NewExchange();
    }
    Drain();
    return 0;
}
