// Parsing replies: an ordinary object, and one whose names repeat (each repeat replaces a member).
#include "update/JsonBag.h"

#include <benchmark/benchmark.h>

namespace {

QString Reply(int names, int rounds)
{
    QString s = "{";
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < names; ++i) {
            if (s.size() > 1) s += ",";
            s += "\"k" + QString::number(i) + "\":" + QString::number(r);
        }
    return s + "}";
}

void BM_ParseObject(benchmark::State& state)
{
    const QString text = Reply(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        kx::JsonBag bag;
        bag.SetJSON(text);
        benchmark::DoNotOptimize(bag.Count());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK(BM_ParseObject)->Args({20000, 1})->Args({20000, 3})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
