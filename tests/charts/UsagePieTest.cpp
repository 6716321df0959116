/*
 * Tests the numbers behind the usage pies: slice percents and angles from LayoutPie, the
 * hours/minutes/seconds text, and the filtering done by MakeUsagePie. It also checks the locator
 * and transmitter pies built from test stores, including their captions and their no-data text.
 * The transmitter day and month pies are compared mode by mode with the times TxListModel shows
 * for the same selection. The helpers build slice lists from bare values and turn a transmitter
 * pie back into ModeTimes for those comparisons.
 */
#include "ChartTestSupport.h"
#include "charts/UsagePie.h"
#include "platform/PieLayout.h"
#include "views/TxListModel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

using namespace kx;
using namespace kx::charts;
using kxtest::LocLine;
using kxtest::TxLine;

namespace kx::records {
// Seconds per mode in failure messages.
inline void PrintTo(const ModeTimes& t, std::ostream* os)
{
    *os << "{connected " << t.connected << ", induced " << t.induced << ", null " << t.null << "}";
}
} // namespace kx::records

namespace {

// One slice per value, all in one colour and named S0, S1 and so on. Only the first is exploded.
PieChartData Pie(std::vector<double> values)
{
    PieChartData d;
    for (std::size_t i = 0; i < values.size(); ++i)
        d.slices.push_back(PieSlice{QString("S%1").arg(i), values[i], 0x123456, i == 0});
    return d;
}

// The seconds a transmitter pie shows per mode (a mode without a slice has none).
records::ModeTimes PieTimes(const UsagePie& pie)
{
    records::ModeTimes t;
    for (const PieSlice& s : pie.chart.slices) {
        // Slice values are truncated to whole seconds before being compared.
        const auto seconds = std::int64_t(s.value);
        // A slice with any other name is reported as a failure, since a transmitter pie has only
        // these three modes.
        if (s.name == "Connected Mode") t.connected = seconds;
        else if (s.name == "Induced Mode") t.induced = seconds;
        else if (s.name == "Null Mode") t.null = seconds;
        else ADD_FAILURE() << s.name.toStdString();
    }
    return t;
}

std::vector<QString> SliceNames(const PieChartData& d)
{
    std::vector<QString> names;
    for (const PieSlice& s : d.slices) names.push_back(s.name);
    return names;
}

} // namespace

TEST(LayoutPie, PercentsAddUpAndAnglesFollowValues)
{
    // Percents are whole numbers that must sum to 100. Each is rounded down, and the points left
    // over go to the largest remainders, the earlier slice first on a tie. Example: {1,1,1} gives
    // 33 each, and the one point left goes to the first slice. {999,1} gives 99 and 0 with
    // remainders .9 and .1, so the first becomes 100.
    const struct {
        std::vector<double> values;
        std::vector<int> percents;
    } cases[] = {
        {{1, 1, 1}, {34, 33, 33}},
        {{2, 1}, {67, 33}},
        {{1, 0, 3}, {25, 75}},           // a zero value gets no slice
        {{5}, {100}},
        {{1, 1, 1, 1, 1, 1, 1}, {15, 15, 14, 14, 14, 14, 14}},
        {{999, 1}, {100, 0}},            // 99.9 and 0.1: the larger remainder gets the point
        {{0, 0}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        const auto layout = LayoutPie(Pie(c.values));
        std::vector<int> percents;
        double span = 0;
        for (const auto& l : layout) {
            percents.push_back(l.percent);
            span += l.spanDeg;
        }
        EXPECT_EQ(percents, c.percents);
        if (!layout.empty()) {
            // Spans are negative, so slices run clockwise, and together they go exactly once
            // round.
            EXPECT_NEAR(span, -360, 1e-9);
            EXPECT_EQ(std::accumulate(percents.begin(), percents.end(), 0), 100);
            // The first slice starts at 90 degrees, twelve o'clock.
            EXPECT_DOUBLE_EQ(layout.front().startDeg, 90);
        }
    }
}

TEST(LayoutPie, ExplodedSliceAndLabels)
{
    PieChartData d = Pie({0, 3, 1});
    d.slices[0].exploded = false;
    d.slices[1].exploded = true;
    const auto layout = LayoutPie(d);
    ASSERT_EQ(layout.size(), 2u);
    // The zero slice gets no layout entry, so `slice` is the index in d.slices (1), not the layout
    // position.
    EXPECT_EQ(layout[0].slice, 1u);
    EXPECT_TRUE(layout[0].exploded);
    EXPECT_FALSE(layout[1].exploded);
    EXPECT_EQ(layout[0].label, "75%");
    // 3 of 4 is three quarters of -360.
    EXPECT_DOUBLE_EQ(layout[0].spanDeg, -270);
}

TEST(UsageTimeText, CarriesAtSixty)
{
    // Hours do not wrap at 24: 90061 is 25 x 3600 + 61.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 Hrs 0 Mins 0 Secs"},   {59, "0 Hrs 0 Mins 59 Secs"},  {60, "0 Hrs 1 Mins 0 Secs"},
        {61, "0 Hrs 1 Mins 1 Secs"},  {3600, "1 Hrs 0 Mins 0 Secs"}, {3661, "1 Hrs 1 Mins 1 Secs"},
        {3700, "1 Hrs 1 Mins 40 Secs"}, {90061, "25 Hrs 1 Mins 1 Secs"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(UsageTimeText(seconds), text) << seconds;
}

TEST(MakeUsagePie, SlicesOnlyAboveZeroFirstPulledOut)
{
    // Zero and negative values are dropped. The first slice that remains is exploded, even though
    // it was second in the input.
    const PieChartData two = MakeUsagePie("T", {{"Power", 0, 1}, {"Radio", 5, 2}, {"Generator", 0, 3}, {"AllScan", 2, 4}});
    EXPECT_EQ(SliceNames(two), (std::vector<QString>{"Radio", "AllScan"}));
    EXPECT_TRUE(two.slices[0].exploded);
    EXPECT_FALSE(two.slices[1].exploded);
    EXPECT_EQ(two.backColour, 0xFFEFD5u);
    EXPECT_EQ(two.legendTitle, "Mode");
    const PieChartData none = MakeUsagePie("T", {{"Power", 0, 1}, {"Radio", -3, 2}});
    EXPECT_TRUE(none.slices.empty());
    EXPECT_FALSE(none.backColour.has_value()); // nothing to pull out, no background
}

TEST(LocatorPies, WholeFileAndDay)
{
    // The unreadable "bad line" must not stop the store from loading.
    auto store = kxtest::Store("Field, \"Team\",ARQ4,123",
                               {LocLine("280623", "100000", '1'), LocLine("030523", "100000", '3'),
                                LocLine("030523", "100001", '3'), LocLine("030523", "100002", '2'),
                                LocLine("310223", "100000", '0'), "bad line"});
    ASSERT_TRUE(store);
    const UsagePie month = LocatorFilePie(*store, 2023, 5);
    ASSERT_FALSE(month.noData);
    EXPECT_EQ(month.chart.caption,
              "Locator ARQ4, Serial no. 123. User: Field, \"Team\"\r\nUsage by Mode for 03/05/23 to 28/06/23");
    EXPECT_EQ(SliceNames(month.chart), (std::vector<QString>{"Power", "Radio", "Generator", "AllScan"}));
    EXPECT_EQ(month.usageTime, "0 Hrs 0 Mins 5 Secs");

    // A single day's pie groups its slices differently from the whole-file pie.
    const UsagePie day = LocatorDayPie(*store, QDate(2023, 5, 3));
    EXPECT_EQ(day.chart.caption.section("\r\n", 1), "Usage by Mode for 03/05/23");
    EXPECT_EQ(SliceNames(day.chart), (std::vector<QString>{"Transmitter", "AllScan"}));
    EXPECT_EQ(day.chart.slices[1].value, 2);
    // A day with no records gives noData and its own message.
    EXPECT_TRUE(LocatorDayPie(*store, QDate(2023, 5, 4)).noData);
    EXPECT_EQ(LocatorDayPie(*store, QDate(2023, 5, 4)).noDataText, "No data for chosen day");
}

TEST(LocatorPies, OneDayNamesTheDayAndEmptyFileSaysNoData)
{
    auto oneDay = kxtest::Store("U,ARQ2,1", {LocLine("140305", "100000", '0'), LocLine("140305", "100001", '0')});
    // When every record falls on one day, the caption names that day and not a range.
    EXPECT_TRUE(LocatorFilePie(*oneDay, 2005, 3).chart.caption.endsWith("Usage by Mode for 14/03/05"));
    auto empty = kxtest::Store("U,ARQ2,1", {});
    // An empty file gives noData, with the asked-for month and year in the text.
    const UsagePie none = LocatorFilePie(*empty, 2023, 6);
    EXPECT_TRUE(none.noData);
    EXPECT_EQ(none.noDataText, "No data for June 2023");
    EXPECT_TRUE(none.chart.slices.empty());
}

TEST(TransmitterPies, MonthAndDayAgreeWithTheModeTimeRule)
{
    // Connected 10:00:00 .. 10:00:30 (event 4 in between is timed: 20 s + 10 s), then induced on
    // its side (Null) for 60 s, across midnight on the 31st.
    auto store = kxtest::Store("T,Crew,EVN,77",
                               {TxLine("050323", "100000", '2', '0'), TxLine("050323", "100020", '4', '0'),
                                TxLine("050323", "100030", '2', '0'), TxLine("310323", "235930", '2', '2'),
                                TxLine("010423", "000030", '2', '2'), TxLine("050322", "100000", '2', '0')});
    ASSERT_TRUE(store);
    // The March pie holds only Connected Mode, 30 s. The run that crosses midnight into April is
    // not credited here.
    const UsagePie march = TxMonthPie(*store, 2023, 3);
    ASSERT_FALSE(march.noData);
    // A transmitter caption has four lines, while a locator caption has two.
    EXPECT_EQ(march.chart.caption, "Transmitter EVN\r\nSerial no. 77\r\nUser: Crew\r\nUsage by Mode for 05/03/23 to 31/03/23");
    ASSERT_EQ(SliceNames(march.chart), (std::vector<QString>{"Connected Mode"}));
    EXPECT_EQ(march.chart.slices[0].value, 30);

    const UsagePie day = TxDayPie(*store, QDate(2023, 3, 5));
    // A transmitter day caption writes the month in words.
    EXPECT_TRUE(day.chart.caption.endsWith("Usage by Mode for 5 March 2023"));
    EXPECT_EQ(day.chart.slices[0].value, 30); // the same rule as the data view: event 4 is timed

    const UsagePie none = TxDayPie(*store, QDate(2005, 3, 6));
    EXPECT_TRUE(none.noData);
    EXPECT_EQ(none.noDataText, "No data for 6 March 2005");
    // A month with no records names that month in its message.
    EXPECT_EQ(TxMonthPie(*store, 2023, 7).noDataText, "No data for July 2023");
}

TEST(TransmitterPies, DayAndMonthPiesAgreeWithTheDataViewOnMissedPowerOffs)
{
    // Status 4 Connected, 6 Induced upright, 2 Induced on its side (Null). Each Power On (event 0)
    // that finds a run open closes it without crediting the time the device lay off.
    auto store = kxtest::Store(
        "T,Crew,EVN,77",
        {TxLine("010323", "080000", '0', '4'), TxLine("010323", "090000", '2', '4'), // Connected 3600
         TxLine("010323", "120000", '0', '4'), TxLine("010323", "123000", 'F', '4'), // missed off; 1800
         TxLine("010323", "200000", '0', '6'), TxLine("010323", "201000", '2', '6'), // Induced 600, left open
         TxLine("020323", "070000", '0', '2'), TxLine("020323", "072000", '2', '2'), // Null 1200
         TxLine("020323", "073000", 'F', '2'),                                       // Null 600
         TxLine("030323", "090000", '0', '4'), TxLine("030323", "090500", '0', '4'), // two Power Ons
         TxLine("030323", "090600", 'F', '4')});                                     // Connected 60
    ASSERT_TRUE(store);
    TxListModel view;
    view.SetStore(store);

    const struct {
        int day;
        records::ModeTimes expected;
    } days[] = {{1, {5400, 600, 0}}, {2, {0, 0, 1800}}, {3, {60, 0, 0}}};
    for (const auto& d : days) {
        view.Fill(DaySelection::Day(QDate(2023, 3, d.day)));
        EXPECT_EQ(view.Times(), d.expected) << "view, day " << d.day;
        EXPECT_EQ(PieTimes(TxDayPie(*store, QDate(2023, 3, d.day))), d.expected) << "day pie, day " << d.day;
    }
    // Connected is the day 1 total of 5400 plus the 60 on day 3.
    const records::ModeTimes month{5460, 600, 1800};
    // The file holds only March records, so the whole-file view must match the March pie.
    view.Fill(DaySelection::All()); // the whole file: March alone
    EXPECT_EQ(view.Times(), month);
    EXPECT_EQ(PieTimes(TxMonthPie(*store, 2023, 3)), month);
}
