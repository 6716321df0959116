/*
 * Tests the survey finder: parsing a locator record's date, time and GPS field into a
 * PositionRecord, splitting one day's positioned records into surveys, listing each survey's
 * points, the index's date queries, and the length and time texts. Lines are built with the Rec,
 * Gps and London helpers and given to SurveyIndex::FromLines with the identity header first.
 * FindSurveys then takes one QDate, and SurveyPoints takes the index, the list's day and one
 * survey.
 */
#include "SurveyTestSupport.h"
#include "export/SurveyFinder.h"

#include <gtest/gtest.h>

using namespace kx;
using kxtest::Gps;
using kxtest::London;
using kxtest::Rec;

namespace {

// Flattens a list into each survey's start and end as TimeText strings, in list order, so a whole
// result is checked in one assertion; a list for a day without records still yields one 00:00:00
// to 00:00:00 pair.
std::vector<std::pair<QString, QString>> Times(const SurveyList& l)
{
    std::vector<std::pair<QString, QString>> out;
    for (const Survey& s : l.surveys) out.push_back({TimeText(s.start), TimeText(s.end)});
    return out;
}

} // namespace

TEST(ParsePositionRecord, DegreesAndHemispheres)
{
    PositionRecord r;
    ASSERT_TRUE(ParsePositionRecord(Rec("170518", "101530", London()).toLatin1(), r));
    // The day is the ddmmyy text read back as yymmdd: "170518" gives 18, 05, 17, which is 180517.
    EXPECT_EQ(r.day, 180517u);
    // The time is seconds since midnight: 36000 + 900 + 30 = 36930.
    EXPECT_EQ(r.time, 10u * 3600 + 15 * 60 + 30);
    // London() is 51°30.00000' N and 000°15.00000' W, so the latitude is 51 + 30/60 = 51.5 and
    // west turns 15/60 into -0.25.
    EXPECT_DOUBLE_EQ(r.lat, 51.5);
    EXPECT_DOUBLE_EQ(r.lon, -0.25);
    ASSERT_TRUE(ParsePositionRecord(Rec("170518", "101530", Gps("33", "52.00000", 'S', "151", "12.00000", 'E')).toLatin1(), r));
    // South negates: 33 + 52/60 = 33.866667 becomes -33.866667.
    EXPECT_NEAR(r.lat, -33.866667, 1e-6);
    EXPECT_NEAR(r.lon, 151.2, 1e-9);
    // On the equator and the prime meridian: kept.
    ASSERT_TRUE(ParsePositionRecord(Rec("170518", "101530", Gps("00", "00.00000", 'N', "000", "00.00000", 'W')).toLatin1(), r));
    EXPECT_EQ(r.lat, 0.0);
    ASSERT_TRUE(ParsePositionRecord(Rec("170518", "101530", Gps("00", "00.00000", 'S', "000", "30.00000", 'E')).toLatin1(), r));
    EXPECT_DOUBLE_EQ(r.lon, 0.5);
}

TEST(ParsePositionRecord, ImpossibleValuesAreRejected)
{
    PositionRecord r;
    const QString bad[] = {
        Rec("310218", "101530", London()),                                            // 31/02
        Rec("170518", "246000", London()),                                            // time
        Rec("170518", "101530", Gps("51", "60.00000", 'N', "000", "15.00000", 'W')),  // minutes 60
        Rec("170518", "101530", Gps("91", "00.00000", 'N', "000", "15.00000", 'W')),  // latitude
        Rec("170518", "101530", Gps("00", "10.00000", 'N', "181", "00.00000", 'E')),  // longitude
        Rec("170518", "101530", Gps("51", "30.00000", 'X', "000", "15.00000", 'W')),  // hemisphere
        Rec("170518", "101530", London()).replace(0, 1, "/"),                          // invalid line
    };
    for (const QString& line : bad) EXPECT_FALSE(ParsePositionRecord(line.toLatin1(), r)) << line.toStdString();
}

TEST(FindSurveys, GapsOfSixtySecondsDoNotSplit)
{
    // Gaps are 30 s, then exactly 60 s (10:00:30 to 10:01:30), which keeps the survey, then 61 s
    // (to 10:02:31), which starts a new one.
    auto index = SurveyIndex::FromLines({kxtest::kHeader, Rec("170518", "100000", London()),
                                         Rec("170518", "100030", London(1)), Rec("170518", "100130", London(2)),
                                         Rec("170518", "100231", London(3))});
    const SurveyList l = FindSurveys(*index, QDate(2018, 5, 17));
    EXPECT_FALSE(l.empty);
    using P = std::pair<QString, QString>;
    EXPECT_EQ(Times(l), (std::vector<P>{{"10:00:00", "10:01:30"}, {"10:02:31", "10:02:31"}}));
}

TEST(FindSurveys, SingleRecordsOtherDaysShortLinesAndNoPositions)
{
    // The 17th keeps the S/W zero position, so its survey ends at 09:16:00. The 18th's 00:00:00
    // record comes after 09:15:10 in the file and ends that survey instead of starting one.
    auto index = SurveyIndex::FromLines({
        kxtest::kHeader,
        Rec("170518", "091500", London()),
        Rec("180518", "091510", London()),                    // another day between: passed over
        Rec("170518", "091520", London()).left(54),           // too short to hold a position
        Rec("170518", "091530", "0000.00000N00000.00000E"),   // no position
        Rec("170518", "091600", Gps("00", "00.00000", 'S', "000", "00.00000", 'W')), // a position
        Rec("180518", "000000", London()), // clock set back: no new survey
    });
    using P = std::pair<QString, QString>;
    EXPECT_EQ(Times(FindSurveys(*index, QDate(2018, 5, 17))), (std::vector<P>{{"09:15:00", "09:16:00"}}));
    EXPECT_EQ(Times(FindSurveys(*index, QDate(2018, 5, 18))),
              (std::vector<P>{{"09:15:10", "00:00:00"}}));
    const SurveyList none = FindSurveys(*index, QDate(2018, 5, 19));
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(Times(none), (std::vector<P>{{"00:00:00", "00:00:00"}}));
    // A null QDate matches no record and gives an empty list.
    EXPECT_TRUE(FindSurveys(*index, QDate()).empty);
}

TEST(FindSurveys, NoLimitOnSurveysOrRecords)
{
    // Each survey covers seconds s*560 to s*560+499, so the next one starts 61 s after its last
    // record, just over the 60 s that would keep them together. The last survey starts at 149*560
    // = 83440 s and ends before 86399.
    QStringList lines{kxtest::kHeader};
    // 150 surveys of 500 records each: 75,000 positioned records on one day.
    for (int s = 0; s < 150; ++s)
        for (int i = 0; i < 500; ++i) lines << Rec("170518", TimeText(s * 560 + i).remove(':'), London(i));
    auto index = SurveyIndex::FromLines(lines);
    const SurveyList l = FindSurveys(*index, QDate(2018, 5, 17));
    ASSERT_EQ(l.surveys.size(), 150u);
    EXPECT_EQ(TimeText(l.surveys.back().start), TimeText(149 * 560));
    std::size_t points = 0;
    for (const Survey& s : l.surveys) {
        EXPECT_EQ(SurveyPoints(*index, l.day, s).size(), 500u);
        points += SurveyPoints(*index, l.day, s).size();
    }
    EXPECT_EQ(points, 75000u);
}

TEST(FindSurveys, ClockSetBackNeverStartsASurvey)
{
    // 12:00:00 is followed by 11:00:00, an earlier time that continues the survey rather than
    // starting one; 11:00:30 is 30 s later, so all three form one survey starting at 12:00:00.
    auto index = SurveyIndex::FromLines({kxtest::kHeader, Rec("170518", "120000", London()),
                                         Rec("170518", "110000", London()), Rec("170518", "110030", London())});
    const SurveyList l = FindSurveys(*index, QDate(2018, 5, 17));
    ASSERT_EQ(l.surveys.size(), 1u);
    EXPECT_EQ(TimeText(l.surveys[0].start), "12:00:00");
}

// A survey's points are its records from the first to the last in file order, also when the
// locator's clock was set back part way (the survey then ends at an earlier time than it starts).
TEST(SurveyPoints, RecordsFromTheFirstToTheLast)
{
    struct Line {
        const char* day;
        const char* time;
        int mark; // London(mark): tells the points apart
    };
    // The fourth case shows the gap is measured from the previous record in file order. 10:01:00
    // to 10:05:00 splits. 10:00:00 is set back and joins the second survey. 10:06:00 is 360 s
    // after 10:00:00 and starts a third survey, although it is only 60 s after 10:05:00.
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::pair<QString, QString>> times; // start and end of each survey
        std::vector<std::vector<int>> marks;            // the points of each survey
    } cases[] = {
        {"clock set back",
         {{"170518", "100000", 0}, {"170518", "100030", 1}, {"170518", "095950", 2}},
         {{"10:00:00", "09:59:50"}},
         {{0, 1, 2}}},
        {"set back to a time before the survey, then on",
         {{"170518", "100000", 0}, {"170518", "090000", 1}, {"170518", "090030", 2}, {"170518", "090200", 3}},
         {{"10:00:00", "09:00:30"}, {"09:02:00", "09:02:00"}},
         {{0, 1, 2}, {3}}},
        {"gaps split, other days between",
         {{"170518", "100000", 0}, {"180518", "100010", 9}, {"170518", "100030", 1}, {"170518", "100130", 2},
          {"170518", "100231", 3}},
         {{"10:00:00", "10:01:30"}, {"10:02:31", "10:02:31"}},
         {{0, 1, 2}, {3}}},
        {"a later survey at the times of an earlier one",
         {{"170518", "100000", 0}, {"170518", "100100", 1}, {"170518", "100500", 2}, {"170518", "100000", 3},
          {"170518", "100600", 4}},
         {{"10:00:00", "10:01:00"}, {"10:05:00", "10:00:00"}, {"10:06:00", "10:06:00"}},
         {{0, 1}, {2, 3}, {4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines{kxtest::kHeader};
        for (const Line& l : c.lines) lines << Rec(l.day, l.time, London(l.mark));
        auto index = SurveyIndex::FromLines(lines);
        const SurveyList list = FindSurveys(*index, QDate(2018, 5, 17));
        EXPECT_EQ(Times(list), c.times);
        ASSERT_EQ(list.surveys.size(), c.marks.size());
        for (std::size_t k = 0; k < c.marks.size(); ++k) {
            std::vector<double> want;
            // London(m) writes the minutes as "30." followed by m padded to five digits, so mark 2
            // is 30.00002' and the latitude is 51 + 30.00002/60.
            for (int m : c.marks[k]) want.push_back(51 + (30 + m / 100000.0) / 60);
            std::vector<double> got;
            // Points are compared by latitude alone, since only the mark tells them apart.
            for (const PositionRecord& p : SurveyPoints(*index, list.day, list.surveys[k])) got.push_back(p.lat);
            ASSERT_EQ(got.size(), want.size()) << "survey " << k;
            for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "survey " << k;
        }
    }
}

TEST(SurveyIndex, MonthsDaysAndRangeOutOfOrder)
{
    auto index = SurveyIndex::FromLines({
        kxtest::kHeader,
        Rec("200518", "100000", "0000.00000N00000.00000E"), // May: first record without a position
        Rec("210518", "100000", London()),
        Rec("030418", "100000", London()), // earlier month later in the file
        Rec("210518", "110000", London()),
        Rec("070618", "100000", London()),
    });
    // The first date skips the 20 May record without a position and gives 21 May, though an April
    // record follows it in the file.
    EXPECT_EQ(index->FirstDate(), QDate(2018, 5, 21));
    EXPECT_EQ(index->MinDate(), QDate(2018, 4, 3));
    EXPECT_EQ(index->MaxDate(), QDate(2018, 6, 7));
    // May's first record with a position is on the 21st; July has none and yields an invalid date.
    EXPECT_EQ(index->FirstRecordOfMonth(2018, 5), QDate(2018, 5, 21));
    EXPECT_FALSE(index->FirstRecordOfMonth(2018, 7).isValid());
    // In date order, one entry a day; the May day without a position is not there.
    EXPECT_EQ(index->Days(), (std::vector<QDate>{QDate(2018, 4, 3), QDate(2018, 5, 21), QDate(2018, 6, 7)}));
    // Model and serial number come from the header's second and third comma fields.
    EXPECT_EQ(index->model, "ARQ4");
    EXPECT_EQ(index->serialNo, "123456");
}

TEST(SurveyIndex, IdentityLineNeverCounts)
{
    // An identity line of 55 characters or more that looks like a record.
    auto index = SurveyIndex::FromLines({Rec("170518", "100000", London()), Rec("170518", "100100", London())});
    // Without a header the first line is taken as the identity line, so only the second record is
    // counted.
    EXPECT_EQ(index->Count(), 1u);
}

TEST(SurveyTexts, LengthAndTimes)
{
    // The length is end minus start split into hours, minutes and seconds: 3723 = 3600 + 120 + 3,
    // and 7205 - 3600 = 3605 gives 1, 0 and 5.
    EXPECT_EQ(SurveyLengthText(Survey{0, 3723}), "1 hours, 2 minutes, 3 seconds");
    EXPECT_EQ(SurveyLengthText(Survey{3600, 7205}), "1 hours, 0 minutes, 5 seconds");
    EXPECT_EQ(SurveyLengthText(Survey{0, 0}), "0 hours, 0 minutes, 0 seconds");
    EXPECT_EQ(TimeText(0), "00:00:00");
    // 86399 is the last second of a day.
    EXPECT_EQ(TimeText(86399), "23:59:59");
}
