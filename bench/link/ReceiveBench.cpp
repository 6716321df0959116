// Receive throughput: a record stream from the simulated device at full speed through a
// pseudo-terminal, read by the serial port layer as the main port does.
#include "Records.h"
#include "SimHost.h"
#include "platform/SerialPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

const std::vector<QByteArray>& Records()
{
    static const auto recs =
        kx::sim::GenerateLocatorRecords(100000, QDateTime(QDate(2019, 3, 1), QTime(8, 0)), 11);
    return recs;
}

void BM_ReceiveStream(benchmark::State& state)
{
    kx::sim::SimConfig c;
    c.records = Records();
    c.stream.chunkMin = c.stream.chunkMax = int(state.range(0));
    c.stream.ignoreRange = true;
    kx::sim::SimHost sim(c);
    if (!sim.Start()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    kx::SerialPort port;
    if (port.Open(sim.Path()) != kx::SerialPort::OpenResult::Ok) {
        state.SkipWithError("cannot open the port");
        return;
    }
    qint64 total = 0;
    for (auto _ : state) {
        QEventLoop loop;
        qint64 got = 0;
        const auto conn = QObject::connect(&port, &kx::SerialPort::readyRead, &loop, [&] {
            const QByteArray block = port.ReadAll();
            got += block.size();
            if (block.contains('\x1a')) loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit); // a stuck stream ends the run
        port.Write("#DD01/01/19:31/12/19");
        loop.exec();
        QObject::disconnect(conn);
        total += got;
    }
    state.SetBytesProcessed(total);
    state.counters["records"] = double(Records().size());
}

BENCHMARK(BM_ReceiveStream)->Arg(256)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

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
