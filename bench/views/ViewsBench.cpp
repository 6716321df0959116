// Opening generated locator files in the locator data view, offscreen: read and parse off the
// window's thread, list model, calendar marking and the list painted, until the window is ready;
// then sorting the whole list by one column through the model, with the list painted again.
#include "views/LocatorListModel.h"
#include "views/frmViewData.h"

#include "DataGen.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCalendarWidget>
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
    auto w = std::make_unique<kx::frmViewData>(nullptr, path, kx::DataViewHooks{});
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    QObject::connect(w.get(), &kx::frmViewBase::filled, &loop, &QEventLoop::quit);
    w->show();
    if (!w->Ready()) loop.exec();
    w->lvwList->viewport()->grab(); // the visible rows formatted and painted
    return w;
}

void BM_OpenLocatorView(benchmark::State& state)
{
    const QString path = GeneratedFile(int(state.range(0)));
    for (auto _ : state) {
        auto w = OpenShown(path);
        benchmark::DoNotOptimize(w->Model()->rowCount());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLocatorView)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A header click on "Sens %" (a number column), then the list painted.
void BM_SortLocatorView(benchmark::State& state)
{
    auto w = OpenShown(GeneratedFile(int(state.range(0))));
    for (auto _ : state) {
        w->Model()->SortListByColumn(3);
        w->lvwList->viewport()->grab();
    }
}
BENCHMARK(BM_SortLocatorView)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on the Date column.
void BM_SortLocatorViewByDate(benchmark::State& state)
{
    auto w = OpenShown(GeneratedFile(int(state.range(0))));
    for (auto _ : state) {
        w->Model()->SortListByColumn(0);
        w->lvwList->viewport()->grab();
    }
}
BENCHMARK(BM_SortLocatorViewByDate)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
