#include "records/RecordStore.h"

#include "core/AppLog.h"
#include "core/BigMemory.h"
#include "core/Parallel.h"
#include "datafile/DataFileReader.h"
#include "records/LineTest.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace kx::records {

namespace {

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

constexpr qint64 kProgressStep = 4 << 20;

struct Slice {
    qsizetype begin = 0, end = 0;   // bytes of the file
    std::size_t first = 0;          // where its entries go in the store's array
    std::size_t room = 0;           // at most that many records in the slice (RecordRoom)
    std::size_t count = 0;          // records found
    std::size_t rejected = 0;
    std::int64_t firstPosition = -1; // index within the slice
};

// The line ends (CR, LF, or the two together: one) plus one for a last line without bound the
// records; so does the shortest record line with its line end, in a slice of mostly empty lines.
// A slice starts after a whole line end, so an LF at its start is one of its own.
std::size_t RecordRoom(const char* base, const Slice& s, bool locator)
{
    const char* p = base + s.begin;
    const std::size_t n = std::size_t(s.end - s.begin);
    std::size_t lines = 1 + (n > 0 && (p[0] == '\r' || p[0] == '\n'));
    for (std::size_t i = 1; i < n; ++i) // branch-free, so the compiler can use vector instructions
        lines += std::size_t((p[i] == '\r') | ((p[i] == '\n') & (p[i - 1] != '\r')));
    const std::size_t shortest = std::size_t(locator ? kShortestLocatorLine : kTransmitterLineLength) + 1;
    return std::min(lines, std::size_t(s.end - s.begin) / shortest + 1);
}

// Parses the lines of the slice into out[0, room); `report` (first slice only) gets the bytes done
// and may cancel every slice.
void ParseSlice(const char* base, bool locator, Slice& slice, RecordStore::Entry* out, std::atomic<bool>& cancel,
                const std::function<bool(qsizetype)>* report)
{
    const qsizetype begin = slice.begin, end = slice.end;
    MemoryLineReader lines(QByteArrayView(base + begin, end - begin));
    qsizetype off = 0, len = 0;
    const qsizetype step = std::clamp<qsizetype>((end - begin) / 16, 64 << 10, kProgressStep);
    qsizetype nextCheck = step;
    std::size_t n = 0;
    while (lines.ReadLine(off, len)) {
        if (off >= nextCheck) {
            nextCheck = off + step;
            if (report && !(*report)(off)) cancel = true;
            if (cancel) return;
        }
        const char* p = base + begin + off;
        const QByteArrayView line(p, len);
        RecordStore::Entry e{};
        e.offset = std::uint64_t(begin + off);
        e.length = std::uint64_t(std::min<qsizetype>(len, 255));
        if (locator) {
            if (!IsLocatorRecordLine(line)) {
                slice.rejected += !IsEmptyLine(line);
                continue;
            }
            const LocatorMode mode = DecodeMode(p[12]);
            e.code = mode == LocatorMode::None ? 15u : unsigned(mode);
            e.hasPosition = DecodeGpsField(line).HasPosition();
        } else {
            if (!IsTransmitterRecordLine(line)) {
                slice.rejected += !IsEmptyLine(line);
                continue;
            }
            e.code = unsigned(HexValue(p[12]));
        }
        const RecordDateTime when = DecodeDateTime(line);
        e.dayNumber = when.dayNumber;
        e.secondOfDay = when.secondOfDay;
        if (n == slice.room) break; // the room is a true bound; this only guards the array's end
        if (e.hasPosition && slice.firstPosition < 0) slice.firstPosition = std::int64_t(n);
        out[n++] = e;
    }
    slice.count = n;
}

} // namespace

struct RecordStoreBuilder {
    static LoadResult Build(std::shared_ptr<RecordStore> store, const QString& name, const LoadOptions& options);
};

std::int64_t RecordStore::Stamp(std::size_t i) const { return StampOf(entries_[i].dayNumber, entries_[i].secondOfDay); }

std::size_t RecordStore::MemoryBytes() const
{
    return entries_.capacity() * sizeof(Entry) + byDate_.capacity() * sizeof(std::uint32_t) +
           days_.capacity() * sizeof(Day) + sizeof(*this);
}

QDate RecordStore::FirstDate() const { return days_.empty() ? QDate() : DateOfDayNumber(days_.front().dayNumber); }
QDate RecordStore::LastDate() const { return days_.empty() ? QDate() : DateOfDayNumber(days_.back().dayNumber); }

std::vector<QDate> RecordStore::Days() const
{
    std::vector<QDate> out;
    out.reserve(days_.size());
    for (const Day& d : days_) out.push_back(DateOfDayNumber(d.dayNumber));
    return out;
}

std::vector<int> RecordStore::DaysInMonth(int year, int month) const
{
    std::vector<int> out;
    const int first = DayNumberOf(QDate(year, month, 1));
    if (first < 0) return out;
    const int last = DayNumberOf(QDate(year, month, 1).addMonths(1).addDays(-1));
    auto it = std::lower_bound(days_.begin(), days_.end(), first,
                               [](const Day& d, int n) { return d.dayNumber < n; });
    for (; it != days_.end() && it->dayNumber <= last; ++it) out.push_back(it->dayNumber - first + 1);
    return out;
}

QDate RecordStore::FirstDayInMonth(int year, int month) const
{
    const std::vector<int> days = DaysInMonth(year, month);
    return days.empty() ? QDate() : QDate(year, month, days.front());
}

bool RecordStore::HasRecordsOn(const QDate& day) const { return !DayRows(day).empty(); }

RowSet RecordStore::Range(std::size_t firstDay, std::size_t endDay) const
{
    if (firstDay >= endDay) return RowSet::Of({});
    const std::uint32_t b = days_[firstDay].begin, e = days_[endDay - 1].end;
    return RowSet::Of(std::span<const std::uint32_t>(byDate_.data() + b, e - b));
}

RowSet RecordStore::DayRows(const QDate& day) const
{
    const int n = DayNumberOf(day);
    auto it = std::lower_bound(days_.begin(), days_.end(), n, [](const Day& d, int v) { return d.dayNumber < v; });
    if (n < 0 || it == days_.end() || it->dayNumber != n) return RowSet::Of({});
    const std::size_t i = std::size_t(it - days_.begin());
    return Range(i, i + 1);
}

RowSet RecordStore::MonthRows(int year, int month) const
{
    const int first = DayNumberOf(QDate(year, month, 1));
    if (first < 0) return RowSet::Of({});
    const int last = DayNumberOf(QDate(year, month, 1).addMonths(1).addDays(-1));
    auto lo = std::lower_bound(days_.begin(), days_.end(), first, [](const Day& d, int v) { return d.dayNumber < v; });
    auto hi = std::upper_bound(days_.begin(), days_.end(), last, [](int v, const Day& d) { return v < d.dayNumber; });
    return Range(std::size_t(lo - days_.begin()), std::size_t(hi - days_.begin()));
}

LoadResult RecordStoreBuilder::Build(std::shared_ptr<RecordStore> store, const QString& name, const LoadOptions& options)
{
    LoadResult result;
    RecordStore& s = *store;
    const QByteArrayView all = s.Bytes();
    const qint64 total = all.size();

    MemoryLineReader lines(all);
    qsizetype off = 0, len = 0;
    if (lines.ReadHeaderLine(off, len)) s.header_ = ParseDataFileHeader(all.sliced(off, len));
    else s.header_ = ParseDataFileHeader(QByteArrayView());
    s.kind_ = s.header_.isTransmitter       ? RecordKind::Transmitter
              : s.header_.isSignalGenerator ? RecordKind::SignalGenerator
                                            : RecordKind::Locator;
    const bool locator = s.kind_ == RecordKind::Locator;

    // The records run from after the identity line to the first end mark. Big files are parsed in
    // parallel slices that start right after a line end; the slices are joined in file order.
    const char* base = all.data();
    const qsizetype bodyBegin = lines.Position();
    const QByteArrayView rest = all.sliced(bodyBegin);
    // Slices of at least 8 MB: below that a thread costs more than it saves.
    const int threads = options.threads > 0
                            ? options.threads
                            : int(std::clamp<qsizetype>(rest.size() / (8 << 20), 1, qsizetype(ParallelCores())));
    const std::vector<QByteArrayView> pieces = CutRecordBytes(rest, (rest.size() + threads - 1) / threads);
    std::vector<Slice> slices(pieces.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        slices[i].begin = pieces[i].data() - base;
        slices[i].end = slices[i].begin + pieces[i].size();
    }
    const qsizetype body = slices.empty() ? 0 : slices.back().end - bodyBegin;
    // Two passes over the slices: bound their records, then parse each into its own stretch of the
    // one entry array, so no entry is copied; the stretches are closed up afterwards.
    // One slice per part: each slice was cut for a thread of its own. The first runs on this thread.
    const auto eachSlice = [&](const std::function<void(std::size_t)>& work) {
        ForEachPart(slices.size(), 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) work(i);
        });
    };
    eachSlice([&](std::size_t i) { slices[i].room = RecordRoom(base, slices[i], locator); });
    std::size_t room = 0;
    for (Slice& sl : slices) {
        sl.first = room;
        room += sl.room;
    }
    s.entries_.resize(room);
    RecordStore::Entry* entries = s.entries_.data();

    std::atomic<bool> cancel{false};
    // This thread takes the first slice and reports progress for all, by its own share done.
    std::function<bool(qsizetype)> report;
    if (options.progress && !slices.empty()) {
        const qsizetype firstLen = std::max<qsizetype>(1, slices[0].end - slices[0].begin);
        report = [&, firstLen](qsizetype done) {
            return options.progress(bodyBegin + qint64(double(done) / double(firstLen) * double(body)), total);
        };
    }
    eachSlice([&](std::size_t i) {
        ParseSlice(base, locator, slices[i], entries + slices[i].first, cancel, i == 0 && report ? &report : nullptr);
    });
    if (cancel) {
        result.cancelled = true;
        return result;
    }
    std::size_t count = 0;
    for (const Slice& sl : slices) {
        if (s.firstPosition_ < 0 && sl.firstPosition >= 0) s.firstPosition_ = std::int64_t(count) + sl.firstPosition;
        if (sl.first != count) std::memmove(entries + count, entries + sl.first, sl.count * sizeof(RecordStore::Entry));
        count += sl.count;
        s.rejected_ += sl.rejected;
    }
    s.entries_.resize(count);

    // Index by day: a counting sort over the day numbers keeps file order within a day, and copes
    // with records that are not in date order. Its counts span the file's own first to last day.
    int firstDay = std::numeric_limits<int>::max(), lastDay = -1;
    for (const RecordStore::Entry& e : s.entries_) {
        if (e.dayNumber < 0) {
            ++s.undated_;
            continue;
        }
        firstDay = std::min(firstDay, int(e.dayNumber));
        lastDay = std::max(lastDay, int(e.dayNumber));
    }
    const std::size_t span = lastDay < 0 ? 0 : std::size_t(lastDay - firstDay) + 1;
    std::vector<std::uint32_t> perDay(span + 1, 0); // perDay[k + 1]: records of day firstDay + k
    for (const RecordStore::Entry& e : s.entries_)
        if (e.dayNumber >= 0) ++perDay[std::size_t(e.dayNumber - firstDay) + 1];
    std::size_t dayCount = 0;
    for (std::size_t k = 1; k <= span; ++k) dayCount += perDay[k] != 0;
    s.days_.reserve(dayCount);
    for (std::size_t k = 0; k < span; ++k) {
        const std::uint32_t n = perDay[k + 1];
        perDay[k + 1] = perDay[k] + n; // where the next day starts
        if (n) s.days_.push_back({firstDay + int(k), perDay[k], perDay[k] + n});
    }
    s.byDate_.resize(s.entries_.size() - s.undated_);
    for (std::size_t i = 0; i < s.entries_.size(); ++i) {
        const int d = s.entries_[i].dayNumber;
        if (d >= 0) s.byDate_[perDay[std::size_t(d - firstDay)]++] = std::uint32_t(i);
    }

    if (s.rejected_ > 0) {
        const QString text = QString::number(s.rejected_) + " lines of " + name +
                             " were detected as invalid and skipped.";
        if (options.log) options.log(text);
        else if (options.useDefaultLog) WriteLog(text);
    }
    if (options.progress) options.progress(total, total);
    result.store = std::move(store);
    return result;
}

LoadResult BuildRecordStore(QByteArray bytes, const QString& name, const LoadOptions& options)
{
    auto store = std::make_shared<RecordStore>();
    store->file_.Adopt(std::move(bytes));
    return RecordStoreBuilder::Build(std::move(store), name, options);
}

LoadResult LoadRecordStore(const QString& path, const LoadOptions& options)
{
    auto store = std::make_shared<RecordStore>();
    LoadResult result;
    if (store->file_.Load(path, &result.error) != FileBytes::Result::Ok) return result;
    store->sourcePath_ = path;
    return RecordStoreBuilder::Build(std::move(store), QFileInfo(path).fileName(), options);
}

QString LeftOutLinesNote(std::size_t lines)
{
    if (lines == 0) return {};
    if (lines == 1) return QStringLiteral("1 line of the file could not be read as a record and was left out.");
    return QString::number(lines) + " lines of the file could not be read as records and were left out.";
}

LocatorUsage CountLocatorUsage(const RecordStore& store, const RowSet& rows)
{
    LocatorUsage u;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const unsigned code = store.At(rows[k]).code;
        if (code <= 3) ++u.seconds[code];
    }
    return u;
}

} // namespace kx::records
