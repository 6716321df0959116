// The update window downloading a setup program, offscreen, from a local server in a thread of its
// own (as a real service answers however busy the window is): the time from the download's last
// byte to the checked program being handed over to start (the manual time), the longest the
// window's event loop went unanswered meanwhile, the whole download's time and the process's peak
// memory. Sizes in MiB.
#include "update/frmUpdate.h"

#include "common/doubles/TestServices.h"
#include "update/TestServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

const QString kLatestPath = "/updates/toolkit/api/latest-ver.php";
const QString kChangesPath = "/updates/toolkit/changelog.php";
const QString kDownloadPath = "/updates/toolkit/download.php";

struct BenchHost : kx::frmUpdate::Host {
    QString base;
    std::function<void(const QString&)> onStart;
    QString ServiceAddress() const override { return base; }
    kx::frmUpdate::InstallStart StartInstaller(const QString& setupPath) override
    {
        onStart(setupPath);
        return kx::frmUpdate::InstallStart::Kept;
    }
};

// Runs the event loop until cond holds or the time is up.
bool RunUntil(const std::function<bool()>& cond, int timeoutMs)
{
    if (cond()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (cond()) loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return cond();
}

// The process's peak resident memory in MiB (VmHWM).
double PeakRssMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void BM_SetupDownloadLastByteToReady(benchmark::State& state)
{
    const qint64 total = state.range(0) * 1024 * 1024;
    QByteArray piece(999983, Qt::Uninitialized);
    for (int i = 0; i < piece.size(); ++i) piece[i] = char((i * 7 + i / 251) & 0xFF);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (qint64 left = total; left > 0; left -= piece.size())
        expected.addData(QByteArrayView(piece).first(std::min<qint64>(left, piece.size())));
    const QByteArray sha256 = expected.result().toHex();

    kxtest::ThreadedTestServer server;
    server.SetRoute(kLatestPath, kxtest::Text(R"({"ver":"3.5.0","file_ext":"run","sha256":")" + sha256 + R"("})"));
    server.SetRoute(kChangesPath, kxtest::Text("<p>Faster transfers.</p>"));
    server.SetRoute(kDownloadPath, kxtest::Route{.body = piece, .streamed = total});

    double longestStallMs = 0, downloadS = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        QElapsedTimer clock;
        BenchHost host;
        host.base = server.Base();
        qint64 lastByteAt = -1, startedAt = -1, clickedAt = -1;
        QString setup;
        host.onStart = [&](const QString& path) {
            startedAt = clock.nsecsElapsed();
            setup = path;
        };
        auto* window = new kx::frmUpdate(host);
        window->WebRequest1.SetDownloadFolder(folder.path());
        QObject::connect(&window->WebRequest1, &kx::WebRequest::DownloadProgress, window,
                         [&](const QString&, qint64 cur, qint64 max) {
                             if (cur == max && lastByteAt < 0) lastByteAt = clock.nsecsElapsed();
                         });
        window->ShowUpdate("1.0.0");
        if (!RunUntil([&] { return window->lblDownload->isEnabled(); }, 30000)) {
            state.SkipWithError("no offer from the local service");
            delete window;
            return;
        }
        // How long the window's loop goes unanswered: the longest gap between ticks of a 5 ms timer.
        QTimer tick;
        qint64 lastTick = -1, longest = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (lastTick >= 0) longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        clock.start();
        tick.start(5);
        clickedAt = clock.nsecsElapsed();
        window->DownloadUpdate();
        RunUntil([&] { return startedAt >= 0 || !window->WebRequest1.Downloading(); }, 30 * 60 * 1000);
        tick.stop();
        if (startedAt < 0 || lastByteAt < 0) {
            state.SkipWithError("the setup program was not handed over to start");
            delete window;
            return;
        }
        state.SetIterationTime(double(startedAt - lastByteAt) / 1e9);
        longestStallMs = std::max(longestStallMs, double(longest) / 1e6);
        downloadS = double(startedAt - clickedAt) / 1e9;
        QFile::remove(setup);
        delete window;
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["whole_s"] = downloadS;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

BENCHMARK(BM_SetupDownloadLastByteToReady)->Arg(64)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    kx::TestServices services; // a box never waits for an answer
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
