// The month pie of a large locator file once its data view has loaded it: working out the pie
// from the shared record store, and drawing it again.
#include "DataGen.h"
#include "charts/UsagePie.h"
#include "platform/PieChart.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace kx;

namespace {

// Builds a store of count generated records on first use and hands back the same store on later
// calls, so generating and loading stay out of the timed loops.
records::RecordStorePtr Store(int count)
{
    // cache[count] inserts a null pointer for a new count, which the test below then fills; one
    // store per count lives until the process exits.
    static std::map<int, records::RecordStorePtr> cache;
    auto& s = cache[count];
    if (!s) {
        gen::GenOptions o;
        o.records = count;
        records::LoadOptions lo;
        lo.useDefaultLog = false;
        s = records::BuildRecordStore(gen::GenerateDataFile(o), "bench.kdf", lo).store;
    }
    return s;
}

void BM_OpenMonthPie(benchmark::State& state)
{
    auto store = Store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Each iteration both works out the pie (year 2023, month 3) from the store and renders it
        // at 417 by 337, so the time covers both steps.
        const charts::UsagePie pie = charts::LocatorFilePie(*store, 2023, 3);
        benchmark::DoNotOptimize(RenderPie(pie.chart, QSize(417, 337)));
    }
    // Items are store records times iterations, e.g. 5 iterations at 2,000,000 records count
    // 10,000,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenMonthPie)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_RedrawPie(benchmark::State& state)
{
    // Reuses the cached 2,000,000-record store that BM_OpenMonthPie also asks for.
    auto store = Store(2000000);
    // The pie is worked out once before the loop, so only rendering is timed.
    const charts::UsagePie pie = charts::LocatorFilePie(*store, 2023, 3);
    for (auto _ : state) benchmark::DoNotOptimize(RenderPie(pie.chart, QSize(417, 337)));
}
BENCHMARK(BM_RedrawPie)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QGuiApplication is constructed, so rendering needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
