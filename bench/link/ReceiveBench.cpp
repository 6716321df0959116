// Receive throughput: a record stream from the simulated device at full speed through a
// pseudo-terminal, read by the serial port layer as the main port does.
#include "Records.h"
#include "SimHost.h"
#include "core/AppState.h"
#include "link/ReceiveHandler.h"
#include "platform/SerialPort.h"
#include "common/doubles/TestServices.h"

#include <QTemporaryDir>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// 100,000 generated records from 2019-03-01 08:00 with seed 11, built once and shared by every
// Link.
const std::vector<QByteArray>& Records()
{
    static const auto recs =
        kx::sim::GenerateLocatorRecords(100000, QDateTime(QDate(2019, 3, 1), QTime(8, 0)), 11);
    return recs;
}

// A simulator streaming the stored records in chunks of the given size, and our port on it.
struct Link {
    explicit Link(int chunk) : sim(Config(chunk)) {}
    static kx::sim::SimConfig Config(int chunk)
    {
        kx::sim::SimConfig c;
        c.records = Records();
        // Equal minimum and maximum make every chunk the benchmark's chosen size.
        c.stream.chunkMin = c.stream.chunkMax = chunk;
        c.stream.ignoreRange = true;
        return c;
    }
    // Starts the simulator, then opens the port on its pseudo-terminal. On either failure it marks
    // the benchmark skipped and returns false, and the caller must then return at once.
    bool Open(benchmark::State& state)
    {
        if (!sim.Start()) {
            state.SkipWithError("no pseudo-terminal");
            return false;
        }
        if (port.Open(sim.Path()) != kx::SerialPort::OpenResult::Ok) {
            state.SkipWithError("cannot open the port");
            return false;
        }
        return true;
    }
    kx::sim::SimHost sim;
    kx::SerialPort port;
};

void BM_ReceiveStream(benchmark::State& state)
{
    // The argument is the chunk size: 256, 4096 or 65536 bytes.
    Link link(int(state.range(0)));
    if (!link.Open(state)) return;
    kx::SerialPort& port = link.port;
    qint64 total = 0;
    for (auto _ : state) {
        QEventLoop loop;
        qint64 got = 0;
        // Counts every byte read; the loop ends at the first block holding the byte '\x1a'.
        const auto conn = QObject::connect(&port, &kx::SerialPort::readyRead, &loop, [&] {
            const QByteArray block = port.ReadAll();
            got += block.size();
            if (block.contains('\x1a')) loop.quit();
        });
        // Without this, a stream that never sends that byte would block the run forever.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a stuck stream ends the run
        // Each iteration sends the same request, so every pass streams the same records.
        port.Write("#DD01/01/19:31/12/19");
        loop.exec();
        // Disconnecting matters because the lambda captures loop and got, which go out of scope at
        // the end of this iteration.
        QObject::disconnect(conn);
        total += got;
    }
    // Bytes are those the port actually delivered, summed over all iterations.
    state.SetBytesProcessed(total);
    state.counters["records"] = double(Records().size());
}

BENCHMARK(BM_ReceiveStream)->Arg(256)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole receive path of a transfer: port, receive handler, temporary file and the data file
// written at the end mark.
void BM_ReceiveTransfer(benchmark::State& state)
{
    kx::TestServices services;
    QTemporaryDir dir;
    // App state is reset, and its data path pointed at the temporary directory, before the handler
    // is created.
    kx::ResetAppState();
    kx::App().DataPath = dir.path();
    Link link(4096);
    if (!link.Open(state)) return;
    kx::SerialPort& port = link.port;
    kx::sim::SimHost& sim = link.sim;
    kx::ReceiveHandler handler;
    // Connected once for all iterations: everything the port reads goes to the handler.
    QObject::connect(&port, &kx::SerialPort::readyRead, &handler, [&] { handler.Feed(port.ReadAll()); });
    // A write counts as successful only when the port takes every byte of it.
    kx::TransferSession session(handler, {[&](const QByteArray& b) { return port.Write(b) == b.size(); }, {}, {}});
    qint64 total = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool complete = false;
        // Only a Complete outcome counts; any finish quits the loop.
        const auto conn = QObject::connect(&handler, &kx::ReceiveHandler::finished, &loop, [&](const kx::TransferEnd& e) {
            complete = e.outcome == kx::TransferOutcome::Complete;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // The bytes are measured from the simulator's sent counter, not from port reads.
        const qint64 before = sim.BytesSent();
        kx::TransferSetup setup;
        setup.shown = {"ARQ4", "00012345", "Bench"};
        setup.kindText = "Locator";
        setup.dataPath = dir.path();
        session.StartTransferByDate(QDate(2019, 1, 1), QDate(2019, 12, 31), setup);
        loop.exec();
        QObject::disconnect(conn);
        // An unfinished transfer stops the run, since later iterations would start from an unknown
        // state.
        if (!complete) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        total += sim.BytesSent() - before;
    }
    state.SetBytesProcessed(total);
}

BENCHMARK(BM_ReceiveTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
