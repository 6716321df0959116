/*
 * Builds the usage pie charts: a locator's whole file or one day, and a transmitter's month or
 * day. Each public builder answers with text alone when no record has a possible date or the
 * chosen rows are empty. Otherwise it makes a title from the store's identity and the period and
 * passes per-category seconds to Drawn. Locator seconds come from CountLocatorUsage, transmitter
 * ones from ComputeModeTimes over rows in store order. Drawn totals the seconds for the usage
 * text, and MakeUsagePie keeps only categories with time.
 */
#include "charts/UsagePie.h"

#include "records/RecordLists.h"
#include "records/RecordText.h"

#include <algorithm>

namespace kx::charts {

using records::RecordStore;
using records::RowSet;

namespace {

constexpr std::uint32_t kPower = 0xFF8E46, kRadio = 0x8BBA00, kThird = 0xF6BD0F, kAllScan = 0xAFD8F8;
constexpr std::uint32_t kConnected = 0xF6BD0F, kInduced = 0xAFD8F8, kNull = 0xAFD8C8;

// Pads to two digits without cutting; DayText cuts the year itself, so 5 December 2026 gives
// "05/12/26".
QString Two(int v) { return QString::number(v).rightJustified(2, '0'); }
QString DayText(const QDate& d) { return Two(d.day()) + "/" + Two(d.month()) + "/" + Two(d.year() % 100); }
// Always "20" before the last two digits: 2026 gives "December 2026".
QString MonthYear(int year, int month) { return MonthName(month) + " 20" + Two(year % 100); }

QString LocatorIdentity(const RecordStore& s)
{
    return "Locator " + s.Model() + ", Serial no. " + s.SerialNo() + ". User: " + s.User();
}

QString TxIdentity(const RecordStore& s)
{
    return "Transmitter " + s.Model().trimmed() + "\r\nSerial no. " + s.SerialNo().trimmed() + "\r\nUser: " +
           s.User().trimmed();
}

std::vector<UsageCategory> LocatorCategories(const records::LocatorUsage& u, bool dayChart)
{
    // The four counts are taken in order Power, Radio, the third mode, AllScan; the third is named
    // Transmitter on a day chart and Generator for the whole file.
    return {{"Power", u.seconds[0], kPower},
            {"Radio", u.seconds[1], kRadio},
            {dayChart ? "Transmitter" : "Generator", u.seconds[2], kThird},
            {"AllScan", u.seconds[3], kAllScan}};
}

std::vector<UsageCategory> TxCategories(const records::ModeTimes& t)
{
    return {{"Connected Mode", t.connected, kConnected}, {"Induced Mode", t.induced, kInduced}, {"Null Mode", t.null, kNull}};
}

UsagePie Drawn(const QString& title, const std::vector<UsageCategory>& categories)
{
    UsagePie pie;
    pie.noData = false;
    std::int64_t total = 0;
    // The total counts every category, including those MakeUsagePie leaves out.
    for (const UsageCategory& c : categories) total += c.seconds;
    pie.usageTime = UsageTimeText(total);
    pie.chart = MakeUsagePie(title, categories);
    return pie;
}

UsagePie NoData(const QString& text)
{
    UsagePie pie;
    pie.noDataText = text;
    return pie;
}

// Records whose dates are all impossible give no day or month to chart or to name.
bool NoDatedRecords(const RecordStore& s) { return !s.Empty() && !s.HasDays(); }

// The earliest and latest record dates of some rows ("first to last", or the one day).
QString Period(const RecordStore& s, const RowSet& rows)
{
    // -1 means no date yet; rows with a negative day number, impossible dates, are skipped.
    int lo = -1, hi = -1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int d = s.At(rows[k]).dayNumber;
        if (d < 0) continue;
        if (lo < 0 || d < lo) lo = d;
        if (hi < 0 || d > hi) hi = d;
    }
    // No dated row: the period is empty and the title ends at "for ".
    if (lo < 0) return QString();
    auto date = [](int n) {
        int day = 0, month = 0, year = 0;
        records::DayFromNumber(n, &day, &month, &year);
        return QDate(year, month, day);
    };
    // One day gives "05/12/26"; two give "05/12/26 to 07/12/26".
    return lo == hi ? DayText(date(lo)) : DayText(date(lo)) + " to " + DayText(date(hi));
}

} // namespace

QString MonthName(int month)
{
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    // Outside 1 to 12 the name is empty.
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString UsageTimeText(std::int64_t seconds)
{
    const records::HoursMinsSecs d = records::SplitDuration(seconds);
    return QString::number(d.hours) + " Hrs " + QString::number(d.mins) + " Mins " + QString::number(d.secs) +
           " Secs";
}

PieChartData MakeUsagePie(const QString& title, const std::vector<UsageCategory>& categories)
{
    PieChartData d;
    d.caption = title;
    d.showLegend = true;
    d.foreColour = 0xC0C0C0;
    d.titleColour = 0x000000; // on the cream background
    d.legendBackColour = 0x404040;
    d.legendTitle = "Mode";
    for (const UsageCategory& c : categories) {
        // Categories of zero or negative time get no slice; the fourth field is true only for the
        // first slice kept.
        if (c.seconds <= 0) continue;
        d.slices.push_back(PieSlice{c.name, static_cast<double>(c.seconds), c.colour, d.slices.empty()});
    }
    // Without a slice the background keeps its default.
    if (!d.slices.empty()) d.backColour = 0xFFEFD5;
    return d;
}

UsagePie LocatorFilePie(const RecordStore& store, int shownYear, int shownMonth)
{
    // An empty store names the shown month rather than a day.
    if (store.Empty()) return NoData("No data for " + MonthYear(shownYear, shownMonth));
    // Checked after emptiness, since NoDatedRecords is false on an empty store.
    if (NoDatedRecords(store)) return NoData(kNoDatedRecordsText);
    const RowSet rows = store.AllRows();
    return Drawn(LocatorIdentity(store) + "\r\nUsage by Mode for " + Period(store, rows),
                 LocatorCategories(records::CountLocatorUsage(store, rows), false));
}

UsagePie LocatorDayPie(const RecordStore& store, const QDate& day)
{
    if (NoDatedRecords(store)) return NoData(kNoDatedRecordsText);
    const RowSet rows = store.DayRows(day);
    if (rows.empty()) return NoData("No data for chosen day");
    return Drawn(LocatorIdentity(store) + "\r\nUsage by Mode for " + DayText(day),
                 LocatorCategories(records::CountLocatorUsage(store, rows), true));
}

records::ModeTimes TxModeTimes(const RecordStore& store, const RowSet& rows)
{
    // A month's rows come day by day; a run is timed in the order it was logged.
    std::vector<std::uint32_t> order(rows.size());
    // Rows are sorted ascending by index, so ComputeModeTimes receives them in store order.
    for (std::size_t k = 0; k < rows.size(); ++k) order[k] = rows[k];
    std::sort(order.begin(), order.end());
    return records::ComputeModeTimes(store, RowSet::Of(order));
}

UsagePie TxMonthPie(const RecordStore& store, int year, int month)
{
    // The dated check comes first, so a store without possible dates is never asked for its month
    // rows.
    if (NoDatedRecords(store)) return NoData(kNoDatedRecordsText);
    const RowSet rows = store.MonthRows(year, month);
    if (rows.empty()) return NoData("No data for " + MonthYear(year, month));
    return Drawn(TxIdentity(store) + "\r\nUsage by Mode for " + Period(store, rows),
                 TxCategories(TxModeTimes(store, rows)));
}

UsagePie TxDayPie(const RecordStore& store, const QDate& day)
{
    if (NoDatedRecords(store)) return NoData(kNoDatedRecordsText);
    const RowSet rows = store.DayRows(day);
    // The day is not padded: "No data for 5 December 2026".
    if (rows.empty()) return NoData("No data for " + QString::number(day.day()) + " " + MonthYear(day.year(), day.month()));
    // The title gives the full year, as in "5 December 2026".
    return Drawn(TxIdentity(store) + "\r\nUsage by Mode for " + QString::number(day.day()) + " " +
                     MonthName(day.month()) + " " + QString::number(day.year()),
                 TxCategories(TxModeTimes(store, rows)));
}

} // namespace kx::charts
