// CSV and KML export of a generated locator data file (2,000,000 records by default, about half
// of them with GPS positions).
//
//   export_bench                                  Google Benchmark: both exports
//   export_bench --make FILE [N]                  writes the generated data file
//   export_bench --csv FILE OUT.csv               one CSV export (for whole-process timing)
//   export_bench --kml FILE OUT.kml               one KML export
//   export_bench --positions FILE OUT.csv         the file's positions as a plain CSV
//                                                 (lat,lon,date,time in UTC) for other converters
#include "DataGen.h"
#include "export/CsvExport.h"
#include "export/KmlWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Records in the generated benchmark file; also the per-iteration item count reported by both
// exports.
constexpr int kRecords = 2000000;

// Uses a fixed seed of 7, so a given n yields the same file each run; on failure it prints the
// reason to stderr and returns false.
bool MakeFile(const QString& path, int n)
{
    kx::gen::GenOptions o;
    o.records = n;
    o.seed = 7;
    QString error;
    if (!kx::gen::WriteDataFile(path, o, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

// Parses the whole data file into memory, then writes one CSV line per parsed record.
bool WritePositions(const QString& dataFile, const QString& out)
{
    QFile in(dataFile);
    if (!in.open(QIODevice::ReadOnly)) return false;
    kx::LogData data;
    kx::ParseLogStream(in, data);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray buf = "lat,lon,date,time\n";
    for (const kx::LogRecord& r : data.Records) {
        // The date is characters 0 to 9 of the timestamp with dashes turned to slashes, and the
        // time is characters 11 to 18. For example, 2019-03-01T08:00:00.000Z becomes
        // 2019/03/01,08:00:00.
        const QByteArray iso = kx::IsoUtcTimestamp(r.DateTime()); // yyyy-mm-ddThh:nn:ss.000Z
        buf += QByteArray::number(r.Lat, 'f', 7) + ',' + QByteArray::number(r.Lon, 'f', 7) + ',' +
               iso.left(10).replace('-', '/') + ',' + iso.mid(11, 8) + '\n';
        // Writing the buffer out each time it passes 1 MiB keeps memory bounded for millions of
        // records.
        if (buf.size() > (1 << 20)) {
            f.write(buf);
            buf.clear();
        }
    }
    f.write(buf);
    // Success is read from the file's error state after the last write.
    return f.error() == QFileDevice::NoError;
}

// The temporary directory and the file are made once, on the first call, and are removed when the
// process exits; MakeFile's result is not checked here.
const QString& BenchFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("bench.kdf");
        MakeFile(p, kRecords);
        return p;
    }();
    return path;
}

void BM_CsvExport(benchmark::State& state)
{
    const QString in = BenchFile();
    QTemporaryDir out;
    for (auto _ : state) {
        // Every iteration writes over the same output path.
        const kx::ExportOutcome o = kx::WriteLocatorCsv(in, out.filePath("out.csv"));
        if (!o.ok) state.SkipWithError(qPrintable(o.error));
        // Holds the row count of the last iteration only.
        state.counters["rows"] = double(o.written);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CsvExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KmlExport(benchmark::State& state)
{
    const QString in = BenchFile();
    QTemporaryDir out;
    for (auto _ : state) {
        const kx::ExportOutcome o = kx::LogFileToKmlFile(in, out.filePath("kml/out.kml"));
        if (!o.ok) state.SkipWithError(qPrintable(o.error));
        state.counters["positions"] = double(o.written);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_KmlExport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // --make takes an optional record count. std::atoi turns a non-numeric N into 0.
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0)
        return MakeFile(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : kRecords) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--positions") == 0)
        return WritePositions(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])) ? 0 : 1;
    if (argc == 4 && (std::strcmp(argv[1], "--csv") == 0 || std::strcmp(argv[1], "--kml") == 0)) {
        const QString in = QString::fromLocal8Bit(argv[2]), out = QString::fromLocal8Bit(argv[3]);
        kx::ExportOutcome o;
        // The third character tells the modes apart: 'c' in "--csv", 'k' in "--kml".
        if (argv[1][2] == 'c') {
            o = kx::WriteLocatorCsv(in, out);
        } else {
            o = kx::LogFileToKmlFile(in, out);
        }
        if (!o.ok) std::fprintf(stderr, "%s\n", qPrintable(o.error));
        return o.ok ? 0 : 1;
    }
    // Any other command line goes to Google Benchmark; unknown flags end the process with 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
