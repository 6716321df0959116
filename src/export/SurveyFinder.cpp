#include "export/SurveyFinder.h"

#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "records/LocatorRecord.h"
#include "records/RecordText.h"

#include <QFileInfo>

#include <algorithm>

namespace kx {

namespace {

// Digits at [pos, pos + n) as a number; -1 when any is not a digit.
int Digits(QByteArrayView s, int pos, int n)
{
    int v = 0;
    for (int i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Minutes written "mm.mmmmm": two digits, a point, five digits. -1 when not so.
double Minutes(QByteArrayView s, int pos)
{
    const int whole = Digits(s, pos, 2);
    if (whole < 0 || s[pos + 2] != '.') return -1;
    const int frac = Digits(s, pos + 3, 5);
    if (frac < 0) return -1;
    return whole + frac / 100000.0;
}

std::uint32_t MonthKey(std::uint32_t day) { return day / 100; }

QDate DateOf(std::uint32_t day)
{
    return QDate(2000 + static_cast<int>(day / 10000), static_cast<int>(day / 100 % 100),
                 static_cast<int>(day % 100));
}

std::uint32_t DayKey(const QDate& d)
{
    if (!d.isValid() || d.year() < 2000 || d.year() > 2099) return 0;
    return static_cast<std::uint32_t>((d.year() - 2000) * 10000 + d.month() * 100 + d.day());
}

} // namespace

bool HasGpsFix(QByteArrayView line)
{
    // Only a line that holds the whole field can hold a position.
    return line.size() >= 55 && records::HasGpsFix(line);
}

bool ParsePositionRecord(QByteArrayView line, PositionRecord& out)
{
    if (!HasGpsFix(line) || IsInvalidRecordLine(line) != 0) return false;
    using records::TwoDigits;
    const int dd = TwoDigits(line, 0), mm = TwoDigits(line, 2), yy = TwoDigits(line, 4);
    const int h = TwoDigits(line, 6), mi = TwoDigits(line, 8), s = TwoDigits(line, 10);
    if (dd < 0 || mm < 0 || yy < 0 || h < 0 || mi < 0 || s < 0) return false;
    if (!QDate::isValid(2000 + yy, mm, dd) || h > 23 || mi > 59 || s > 59) return false;
    const int latDeg = TwoDigits(line, 32), lonDeg = Digits(line, 43, 3);
    const double latMin = Minutes(line, 34), lonMin = Minutes(line, 46);
    const char ns = line[42], ew = line[54];
    if (latDeg < 0 || lonDeg < 0 || latMin < 0 || lonMin < 0 || latMin >= 60 || lonMin >= 60) return false;
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
    double lat = latDeg + latMin / 60.0, lon = lonDeg + lonMin / 60.0;
    if (lat > 90 || lon > 180) return false;
    if (ns == 'S') lat = -lat;
    if (ew == 'W') lon = -lon;
    out.day = static_cast<std::uint32_t>(yy * 10000 + mm * 100 + dd);
    out.time = static_cast<std::uint32_t>(h * 3600 + mi * 60 + s);
    out.lat = lat;
    out.lon = lon;
    return true;
}

void SurveyIndex::Add(QByteArrayView line)
{
    PositionRecord r;
    if (ParsePositionRecord(line, r)) records_.push_back(r);
}

void SurveyIndex::Finish()
{
    byDay_.resize(records_.size());
    for (std::uint32_t i = 0; i < byDay_.size(); ++i) {
        byDay_[i] = i;
        firstOfMonth_.try_emplace(MonthKey(records_[i].day), i);
    }
    std::stable_sort(byDay_.begin(), byDay_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return records_[a].day < records_[b].day; });
}

std::shared_ptr<const SurveyIndex> SurveyIndex::Load(const QString& path)
{
    auto index = std::make_shared<SurveyIndex>();
    index->path = path;
    const QFileInfo fi(path);
    index->size = fi.exists() ? fi.size() : -1;
    index->modified = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
    DataFileIn in(path);
    QString line;
    if (in.IsOpen() && in.Lines().ReadHeaderLine(line)) {
        const DataFileHeader h = ParseDataFileHeader(line);
        index->model = h.model;
        index->serialNo = h.serialNo;
        QByteArray raw;
        while (in.Lines().ReadLine(raw)) {
            index->Add(raw);
        }
    }
    index->Finish();
    return index;
}

std::shared_ptr<const SurveyIndex> SurveyIndex::FromLines(const QStringList& lines)
{
    auto index = std::make_shared<SurveyIndex>();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            const DataFileHeader h = ParseDataFileHeader(lines[0]);
            index->model = h.model;
            index->serialNo = h.serialNo;
        } else {
            index->Add(lines[i].toLatin1());
        }
    }
    index->Finish();
    return index;
}

bool SurveyIndex::IsStale(const QString& currentPath) const
{
    if (currentPath != path) return true;
    const QFileInfo fi(currentPath);
    const qint64 nowSize = fi.exists() ? fi.size() : -1;
    const qint64 nowModified = fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : 0;
    return nowSize != size || nowModified != modified;
}

QDate SurveyIndex::FirstDate() const { return records_.empty() ? QDate() : DateOf(records_.front().day); }
QDate SurveyIndex::MinDate() const { return byDay_.empty() ? QDate() : DateOf(records_[byDay_.front()].day); }
QDate SurveyIndex::MaxDate() const { return byDay_.empty() ? QDate() : DateOf(records_[byDay_.back()].day); }

std::vector<QDate> SurveyIndex::Days() const
{
    std::vector<QDate> days;
    std::uint32_t last = 0;
    for (std::uint32_t i : byDay_) {
        if (records_[i].day != last) days.push_back(DateOf(records_[i].day));
        last = records_[i].day;
    }
    return days;
}

QDate SurveyIndex::FirstRecordOfMonth(int year, int month) const
{
    const std::uint32_t key = DayKey(QDate(year, month, 1));
    if (key == 0) return QDate();
    auto it = firstOfMonth_.find(MonthKey(key));
    return it == firstOfMonth_.end() ? QDate() : DateOf(records_[it->second].day);
}

std::vector<PositionRecord> SurveyIndex::DayRecords(const QDate& day) const
{
    std::vector<PositionRecord> out;
    const std::uint32_t key = DayKey(day);
    if (key == 0) return out;
    auto lo = std::lower_bound(byDay_.begin(), byDay_.end(), key,
                               [this](std::uint32_t i, std::uint32_t k) { return records_[i].day < k; });
    for (auto it = lo; it != byDay_.end() && records_[*it].day == key; ++it) out.push_back(records_[*it]);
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
    Survey current{static_cast<int>(recs.front().time), static_cast<int>(recs.front().time)};
    for (std::size_t i = 1; i < recs.size(); ++i) {
        const long long gap = static_cast<long long>(recs[i].time) - recs[i - 1].time;
        if (gap > 60) {
            current.end = static_cast<int>(recs[i - 1].time);
            list.surveys.push_back(current);
            current.start = static_cast<int>(recs[i].time);
        }
    }
    current.end = static_cast<int>(recs.back().time);
    list.surveys.push_back(current);
    return list;
}

std::vector<PositionRecord> SurveyPoints(const SurveyIndex& index, const QDate& day, const Survey& s)
{
    std::vector<PositionRecord> pts;
    for (const PositionRecord& r : index.DayRecords(day))
        if (static_cast<int>(r.time) >= s.start && static_cast<int>(r.time) <= s.end) pts.push_back(r);
    return pts;
}

QString TimeText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SurveyLengthText(const Survey& s)
{
    const int length = std::max(0, s.end - s.start);
    const int h = length / 3600, m = (length - 3600 * h) / 60, sec = length - 3600 * h - 60 * m;
    return QStringLiteral("%1 hours, %2 minutes, %3 seconds").arg(h).arg(m).arg(sec);
}

} // namespace kx
