// Loading generated locator files into the record store (parse, day index, calendar marking of
// every month) and sorting the whole list by one column.
#include "records/RecordLists.h"
#include "records/RecordStore.h"

#include "DataGen.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>

using namespace kx::records;

namespace {

// One directory holds every generated file until the process exits.
QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the file once per record count and returns the cached path after that. WriteDataFile's
// result is not checked here.
QString GeneratedFile(int records)
{
    static std::map<int, QString> files;
    auto it = files.find(records);
    if (it != files.end()) return it->second;
    kx::gen::GenOptions o;
    o.records = records;
    // For example, 200000 records give loc200000.kdf.
    const QString path = Dir().path() + QString("/loc%1.kdf").arg(records);
    kx::gen::WriteDataFile(path, o);
    return files[records] = path;
}

RecordStorePtr LoadQuiet(const QString& path)
{
    LoadOptions o;
    o.useDefaultLog = false;
    return LoadRecordStore(path, o).store;
}

// Bolds every day with records, month by month, as the calendars do when the user pages through.
std::size_t MarkAllMonths(const RecordStore& s)
{
    std::size_t marked = 0;
    // An empty store returns before FirstDate and LastDate are used.
    if (!s.HasDays()) return 0;
    // Starts on the first of the first month and steps a month at a time while not past LastDate.
    // For example, 2019-03-15 to 2019-05-02 visits March, April and May.
    for (QDate m(s.FirstDate().year(), s.FirstDate().month(), 1); m <= s.LastDate(); m = m.addMonths(1))
        marked += s.DaysInMonth(m.year(), m.month()).size();
    return marked;
}

void BM_LoadLocator(benchmark::State& state)
{
    const QString path = GeneratedFile(int(state.range(0)));
    std::size_t bytesPerRecord = 0, fileBytes = 0;
    for (auto _ : state) {
        const RecordStorePtr s = LoadQuiet(path);
        benchmark::DoNotOptimize(MarkAllMonths(*s));
        // max avoids a division by zero when the store has no records.
        bytesPerRecord = s->MemoryBytes() / std::max<std::size_t>(1, s->Count());
        fileBytes = std::size_t(s->Bytes().size());
    }
    // Both counters come from the last iteration's store.
    state.counters["store_bytes_per_record"] = double(bytesPerRecord);
    state.counters["file_MB"] = double(fileBytes) / 1e6;
}
BENCHMARK(BM_LoadLocator)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortLocator(benchmark::State& state, LocatorColumn column)
{
    // The store is loaded before the loop, so only the sort is timed.
    const RecordStorePtr s = LoadQuiet(GeneratedFile(int(state.range(0))));
    bool descending = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SortLocatorRows(*s, s->AllRows(), column, descending).data());
        // Runs alternate between ascending and descending sorts of the full row list.
        descending = !descending;
    }
}
// Each column runs at both 200,000 and 2,000,000 rows.
BENCHMARK_CAPTURE(BM_SortLocator, Date, LocatorColumn::Date)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLocator, Sens, LocatorColumn::Sens)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLocator, Mode, LocatorColumn::Mode)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

} // namespace


namespace {
void BM_BuildFromMemory(benchmark::State& state)
{
    // The file is read into memory once, so the timed loop builds the store without file I/O.
    QFile f(GeneratedFile(int(state.range(0))));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    LoadOptions o;
    o.useDefaultLog = false;
    for (auto _ : state) benchmark::DoNotOptimize(BuildRecordStore(bytes, "x", o).store.get());
}
BENCHMARK(BM_BuildFromMemory)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// Supplies main; no Qt application object is created for this program.
BENCHMARK_MAIN();
