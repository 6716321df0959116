// The record store over any bytes: the parallel slices give the same store as one pass. Big files
// are cut into slices by size, so small inputs are forced through the parallel path by asking for
// 2 to 4 threads (the first byte picks how many). Each record's date, time and position are held
// against the plain reading of PlainReading.h.
#include "FuzzCheck.h"
#include "PlainReading.h"
#include "records/RecordStore.h"

#include <cstring>

using namespace kx::records;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {
RecordStorePtr Build(const QByteArray& bytes, int threads)
{
    LoadOptions o;
    o.threads = threads;
    o.useDefaultLog = false;
    LoadResult r = BuildRecordStore(bytes, QStringLiteral("fuzz"), o);
    KX_FUZZ_CHECK(r.store && !r.cancelled);
    return r.store;
}
bool SameEntry(const RecordStore::Entry& a, const RecordStore::Entry& b)
{
    return a.offset == b.offset && a.length == b.length && a.code == b.code && a.hasPosition == b.hasPosition &&
           a.dayNumber == b.dayNumber && a.secondOfDay == b.secondOfDay;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int threads = 2 + data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const RecordStorePtr one = Build(bytes, 1);
    const RecordStorePtr many = Build(bytes, threads);
    KX_FUZZ_CHECK(one->Kind() == many->Kind());
    KX_FUZZ_CHECK(one->Count() == many->Count());
    KX_FUZZ_CHECK(one->RejectedLines() == many->RejectedLines());
    KX_FUZZ_CHECK(one->UndatedRecords() == many->UndatedRecords());
    KX_FUZZ_CHECK(one->FirstPositionRecord() == many->FirstPositionRecord());
    KX_FUZZ_CHECK(one->Days() == many->Days());
    for (std::size_t i = 0; i < one->Count(); ++i) KX_FUZZ_CHECK(SameEntry(one->At(i), many->At(i)));

    // Every record is a line of the file, in file order; the day index holds each dated record once.
    const RecordStore& s = *one;
    std::uint64_t lastEnd = 0;
    std::size_t positions = 0;
    for (std::size_t i = 0; i < s.Count(); ++i) {
        const RecordStore::Entry& e = s.At(i);
        KX_FUZZ_CHECK(e.offset >= lastEnd && e.offset + e.length <= std::uint64_t(bytes.size()));
        lastEnd = e.offset + e.length;
        KX_FUZZ_CHECK(std::memchr(s.Line(i).data(), '\r', std::size_t(s.Line(i).size())) == nullptr);
        KX_FUZZ_CHECK(std::memchr(s.Line(i).data(), '\n', std::size_t(s.Line(i).size())) == nullptr);
        KX_FUZZ_CHECK((s.Stamp(i) < 0) == (e.dayNumber < 0 || e.secondOfDay < 0));
        // The record's day and time as its columns give them.
        const plain::When when = plain::ReadWhen(s.Line(i));
        KX_FUZZ_CHECK(e.dayNumber == when.dayNumber && e.secondOfDay == when.second && s.Stamp(i) == when.stamp);
        if (s.IsLocator()) {
            KX_FUZZ_CHECK(bool(e.hasPosition) == plain::ListedWithPosition(s.Line(i)));
            // The list's position: south and west negative, the degrees as written in full.
            const kx::records::LocatorRecord r = s.Locator(i);
            KX_FUZZ_CHECK(r.day == when.day && r.month == when.month && r.dayNumber == when.dayNumber);
            const plain::Position at = plain::ReadPosition(s.Line(i));
            if (e.hasPosition && at.Full())
                KX_FUZZ_CHECK(plain::Near(r.latitude, at.Lat()) && plain::Near(r.longitude, at.Lon()));
        }
        positions += e.hasPosition;
        if (e.hasPosition && positions == 1) KX_FUZZ_CHECK(s.FirstPositionRecord() == std::int64_t(i));
    }
    KX_FUZZ_CHECK(s.AnyPosition() == (positions > 0));
    std::size_t dated = 0;
    QDate previous;
    for (const QDate& d : s.Days()) {
        KX_FUZZ_CHECK(d.isValid() && (!previous.isValid() || previous < d));
        previous = d;
        const RowSet rows = s.DayRows(d);
        KX_FUZZ_CHECK(!rows.empty() && s.HasRecordsOn(d));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            KX_FUZZ_CHECK(rows[k] < s.Count());
            KX_FUZZ_CHECK(plain::ReadWhen(s.Line(rows[k])).date == d);
            if (k > 0) KX_FUZZ_CHECK(rows[k - 1] < rows[k]);
        }
        dated += rows.size();
    }
    KX_FUZZ_CHECK(dated + s.UndatedRecords() == s.Count());
    if (s.HasDays()) KX_FUZZ_CHECK(s.FirstDate() == s.Days().front() && s.LastDate() == s.Days().back());
    if (s.IsLocator()) {
        const LocatorUsage u = CountLocatorUsage(s, s.AllRows());
        std::int64_t known = 0;
        for (std::size_t i = 0; i < s.Count(); ++i) known += s.At(i).code <= 3;
        KX_FUZZ_CHECK(u.Total() == known);
    }
    return 0;
}
