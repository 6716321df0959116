// Opening generated locator files in the locator data view, offscreen: read and parse off the
// window's thread, list model, calendar marking and the list painted, until the window is ready;
// then sorting the whole list by one column through the model, with the list painted again.
#include "views/LocatorListModel.h"
#include "views/frmViewData.h"

#include "DataGen.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>
#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    kx::TestServices services; // a message never waits for an answer
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
