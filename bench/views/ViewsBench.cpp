// Opening generated locator files in the locator data view, offscreen: read and parse off the
// window's thread, list model, calendar marking and the list painted, until the window is ready;
// then sorting the whole list by one column through the model, with the list painted again.
//
// One-shot mode, for timing a whole process from outside as a user meets it:
//   views_bench --open FILE [--sort COLUMN [--clicks N]]
// opens FILE in the locator view, waits until it is shown and painted, optionally clicks the
// header of COLUMN N times (default once; each click toggles the direction), prints the
// milliseconds since the program started to shown and for each click, and exits.
//   views_bench --read FILE
// reads FILE into freshly allocated memory and exits: the floor an opening is compared with.
#include "views/LocatorListModel.h"
#include "views/frmViewData.h"

#include "DataGen.h"
#include "common/doubles/TestServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <QHeaderView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString GeneratedFile(int records)
{
    static std::map<int, QString> files;
    if (auto it = files.find(records); it != files.end()) return it->second;
    kx::gen::GenOptions o;
    o.records = records;
    const QString path = Dir().path() + QString("/loc%1.kdf").arg(records);
    kx::gen::WriteDataFile(path, o);
    return files[records] = path;
}

// Shows the window and returns once its first fill is done and the list has been painted.
std::unique_ptr<kx::frmViewData> OpenShown(const QString& path)
{
    auto w = std::make_unique<kx::frmViewData>(nullptr, path);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    QObject::connect(w.get(), &kx::frmViewBase::filled, &loop, &QEventLoop::quit);
    w->show();
    if (!w->Ready()) loop.exec();
    w->List()->viewport()->grab(); // the visible rows formatted and painted
    return w;
}

void BM_OpenLocatorView(benchmark::State& state)
{
    const QString path = GeneratedFile(int(state.range(0)));
    double perRecord = 0;
    for (auto _ : state) {
        auto w = OpenShown(path);
        benchmark::DoNotOptimize(w->Model()->rowCount());
        state.PauseTiming();
        // What the view holds beyond the file's bytes: the store, and the sort order once sorted.
        perRecord = double(w->Store()->MemoryBytes()) / double(w->Store()->Count()) + sizeof(std::uint32_t);
        w.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_record"] = perRecord;
}
BENCHMARK(BM_OpenLocatorView)->Arg(200000)->Arg(2000000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Header clicks on one column (each toggles the direction), then the list painted. The first
// click after opening is reported on its own (first_click_ms): it meets fresh memory.
void SortLocatorView(benchmark::State& state, int column)
{
    auto w = OpenShown(GeneratedFile(int(state.range(0))));
    QElapsedTimer first;
    first.start();
    w->Model()->SortListByColumn(column);
    w->List()->viewport()->grab();
    state.counters["first_click_ms"] = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        w->Model()->SortListByColumn(column);
        w->List()->viewport()->grab();
    }
}
void BM_SortLocatorViewBySens(benchmark::State& state) { SortLocatorView(state, 3); }
void BM_SortLocatorViewByDate(benchmark::State& state) { SortLocatorView(state, 0); }
BENCHMARK(BM_SortLocatorViewBySens)->Arg(200000)->Arg(2000000)->MinTime(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortLocatorViewByDate)->Arg(200000)->Arg(2000000)->MinTime(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory now: the heap and other private memory apart from mapped files.
void PrintResident()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:") || line.startsWith("RssFile:")) std::printf("%s\n", line.simplified().constData());
}

// The one-shot mode; returns the process's exit code.
int OpenOnce(const QString& path, int column, int clicks, const QElapsedTimer& sinceStart)
{
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "views_bench: no such file: %s\n", qPrintable(path));
        return 1;
    }
    auto w = OpenShown(path);
    std::printf("shown_ms %.1f rows %d\n", double(sinceStart.nsecsElapsed()) / 1e6, w->Model()->rowCount());
    std::printf("store_bytes_per_record %.1f\n", double(w->Store()->MemoryBytes()) / double(std::max<std::size_t>(1, w->Store()->Count())));
    PrintResident();
    QHeaderView* header = w->List()->horizontalHeader();
    for (int k = 0; k < clicks; ++k) {
        QElapsedTimer t;
        t.start();
        emit header->sectionClicked(column); // as a click on the header delivers it
        w->List()->viewport()->grab();
        std::printf("click_ms %.1f column %d\n", double(t.nsecsElapsed()) / 1e6, column);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

// Reads the whole file into a new buffer, as a program that copies a file into its heap does.
int ReadOnce(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) return 1;
    const qint64 size = f.size();
    std::unique_ptr<char[]> buffer(new char[std::size_t(std::max<qint64>(size, 1))]);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(buffer.get() + got, std::min<qint64>(size - got, 16 << 20));
        if (n <= 0) break;
        got += n;
    }
    long sum = 0;
    for (qint64 i = 0; i < got; i += 4096) sum += buffer[std::size_t(i)];
    std::printf("read %lld bytes (%ld)\n", got, sum);
    return got == size ? 0 : 1;
}

int main(int argc, char** argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return ReadOnce(argv[2]);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    kx::TestServices services; // a message never waits for an answer
    if (argc >= 3 && std::strcmp(argv[1], "--open") == 0) {
        int column = -1, clicks = 1;
        for (int i = 3; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--sort") == 0) column = std::atoi(argv[i + 1]);
            else if (std::strcmp(argv[i], "--clicks") == 0) clicks = std::atoi(argv[i + 1]);
        }
        return OpenOnce(QString::fromLocal8Bit(argv[2]), column, column >= 0 ? clicks : 0, sinceStart);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
