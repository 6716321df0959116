/*
 * Picks the records of a store that carry a usable GPS position into an index of record numbers
 * ordered by day, then splits one day's records into surveys and formats their times. Build walks
 * the store once and stable-sorts the kept numbers by day. DayRecords decodes one day's lines
 * again, and FindSurveys and SurveyPoints both work on that list, so a Survey's first and last are
 * places in it.
 */
#include "export/SurveyFinder.h"

#include "records/LineTest.h"
#include "records/RecordFields.h"
#include "records/RecordText.h"

#include <algorithm>

namespace kx {

namespace {

// The survey's rule for the GPS field: the whole field, none of the no-position forms, "N" or
// "S" and "E" or "W", and both parts positions by the exports' rule (PositionPart::Usable).
bool SurveyPosition(QByteArrayView line, double& lat, double& lon)
{
    const records::GpsField gps = records::DecodeGpsField(line);
    if (!gps.Whole() || gps.NoFixForm() || !gps.LettersInPlace()) return false;
    if (!gps.latitude.Usable() || !gps.longitude.Usable()) return false;
    lat = gps.latitude.Read().value;
    lon = gps.longitude.Read().value;
    return true;
}

int MonthKey(int dayNumber)
{
    int d, m, y;
    records::DayFromNumber(dayNumber, &d, &m, &y);
    // Consecutive months get consecutive keys, e.g. December 2018 gives 24227 and January 2019
    // gives 24228; FirstRecordOfMonth looks up the same formula, so the two must change together.
    return y * 12 + m - 1;
}

} // namespace

bool ParsePositionRecord(QByteArrayView line, PositionRecord& out)
{
    double lat = 0, lon = 0;
    if (!SurveyPosition(line, lat, lon) || !records::IsLocatorRecordLine(line)) return false;
    const records::RecordDateTime when = records::DecodeDateTime(line);
    if (when.Stamp() < 0) return false;
    out.day = std::uint32_t(when.year2 * 10000 + when.month * 100 + when.day);
    out.time = std::uint32_t(when.secondOfDay);
    out.lat = lat;
    out.lon = lon;
    return true;
}

std::shared_ptr<const SurveyIndex> SurveyIndex::Build(records::RecordStorePtr store,
                                                      const std::function<bool(int percent)>& progress)
{
    auto index = std::make_shared<SurveyIndex>();
    // A null store still gives an index, an empty one; null is returned only when progress asks to
    // stop.
    if (!store) return index;
    index->model = store->Model();
    index->serialNo = store->SerialNo();
    index->store_ = store;
    if (!store->IsLocator()) return index;

    // The store holds only lines that passed the locator line test, with their dates decoded.
    const std::size_t n = store->Count();
    int lastDay = -1, lastMonth = -1;
    for (std::size_t i = 0; i < n; ++i) {
        // Progress is asked at record 0 and every 65536 records after, e.g. 32 at record 65536 of
        // 200000; a false answer drops the partial index.
        if ((i & 0xFFFF) == 0 && progress && !progress(int(i * 100 / n))) return nullptr;
        const records::RecordStore::Entry& e = store->At(i);
        double lat, lon;
        if (store->Stamp(i) < 0 || !SurveyPosition(store->Line(i), lat, lon)) continue;
        const auto k = std::uint32_t(i);
        // Taken before the sort reorders byDay_, so it stays the first kept record in file order.
        if (index->byDay_.empty()) index->first_ = k;
        index->byDay_.push_back(k);
        if (e.dayNumber != lastDay) {
            lastDay = e.dayNumber;
            lastMonth = MonthKey(lastDay);
        }
        // try_emplace leaves an existing key alone, so each month keeps its first kept record in
        // file order.
        index->firstOfMonth_.try_emplace(lastMonth, k);
    }
    const SurveyIndex& self = *index;
    // A stable sort keeps file order within a day, which DayRecords and so FindSurveys rely on.
    std::stable_sort(index->byDay_.begin(), index->byDay_.end(),
                     [&self](std::uint32_t a, std::uint32_t b) { return self.DayOf(a) < self.DayOf(b); });
    return index;
}

std::shared_ptr<const SurveyIndex> SurveyIndex::FromLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toLatin1() + "\r\n";
    records::LoadOptions options;
    options.useDefaultLog = false;
    // Without a progress callback Build never stops early, so this never returns null.
    return Build(records::BuildRecordStore(bytes, QStringLiteral("lines"), options).store);
}

QDate SurveyIndex::FirstDate() const
{
    // This can be a later day than MinDate's when the file's dates are out of order.
    return byDay_.empty() ? QDate() : records::DateOfDayNumber(DayOf(first_));
}
QDate SurveyIndex::MinDate() const
{
    return byDay_.empty() ? QDate() : records::DateOfDayNumber(DayOf(byDay_.front()));
}

QDate SurveyIndex::MaxDate() const
{
    return byDay_.empty() ? QDate() : records::DateOfDayNumber(DayOf(byDay_.back()));
}

std::vector<QDate> SurveyIndex::Days() const
{
    std::vector<QDate> days;
    int last = -1;
    for (std::uint32_t i : byDay_) {
        if (DayOf(i) != last) days.push_back(records::DateOfDayNumber(DayOf(i)));
        last = DayOf(i);
    }
    return days;
}

QDate SurveyIndex::FirstRecordOfMonth(int year, int month) const
{
    if (records::DayNumberOf(QDate(year, month, 1)) < 0) return QDate();
    auto it = firstOfMonth_.find(year * 12 + month - 1);
    return it == firstOfMonth_.end() ? QDate() : records::DateOfDayNumber(DayOf(it->second));
}

std::vector<PositionRecord> SurveyIndex::DayRecords(const QDate& day) const
{
    std::vector<PositionRecord> out;
    const int key = records::DayNumberOf(day);
    if (key < 0) return out;
    // A day's records sit together in byDay_, so its run starts at the first record not before it
    // and ends at the first of a later day.
    auto lo = std::lower_bound(byDay_.begin(), byDay_.end(), key,
                               [this](std::uint32_t i, int k) { return DayOf(i) < k; });
    for (auto it = lo; it != byDay_.end() && DayOf(*it) == key; ++it) {
        PositionRecord r;
        if (ParsePositionRecord(store_->Line(*it), r)) out.push_back(r); // every indexed record is one
    }
    return out;
}

SurveyList FindSurveys(const SurveyIndex& index, const QDate& day)
{
    SurveyList list;
    list.day = day;
    const std::vector<PositionRecord> recs = index.DayRecords(day);
    if (recs.empty()) {
        list.surveys.push_back(Survey{0, 0});
        return list;
    }
    list.empty = false;
    Survey current{static_cast<int>(recs.front().time), 0, 0, 0};
    for (std::size_t i = 1; i < recs.size(); ++i) {
        // The gap is signed: a time before its predecessor's gives a negative gap and starts
        // nothing. 36000 then 36061 is 61 seconds and splits; 60 does not.
        const long long gap = static_cast<long long>(recs[i].time) - recs[i - 1].time;
        if (gap > 60) {
            current.end = static_cast<int>(recs[i - 1].time);
            current.last = i - 1;
            list.surveys.push_back(current);
            current.start = static_cast<int>(recs[i].time);
            current.first = i;
        }
    }
    current.end = static_cast<int>(recs.back().time);
    current.last = recs.size() - 1;
    list.surveys.push_back(current);
    return list;
}

std::vector<PositionRecord> SurveyPoints(const SurveyIndex& index, const QDate& day, const Survey& s)
{
    std::vector<PositionRecord> recs = index.DayRecords(day);
    // E.g. the empty day's survey, with first 0 and no records, gives no points.
    if (s.first >= recs.size() || s.last < s.first) return {};
    // The tail goes first so the places before first keep their index; 10 records with first 3 and
    // last 5 leave records 3 to 5.
    recs.erase(recs.begin() + std::ptrdiff_t(std::min(s.last + 1, recs.size())), recs.end());
    recs.erase(recs.begin(), recs.begin() + std::ptrdiff_t(s.first));
    return recs;
}

QString TimeText(int seconds)
{
    // Hours do not wrap at 24: 90061 seconds gives "25:01:01".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SurveyLengthText(const Survey& s)
{
    // A survey whose clock was set back, ending before it starts, counts as zero seconds long.
    const records::HoursMinsSecs d = records::SplitDuration(std::max(0, s.end - s.start));
    return QStringLiteral("%1 hours, %2 minutes, %3 seconds").arg(d.hours).arg(d.mins).arg(d.secs);
}

} // namespace kx
