#include "records/ModeTime.h"

#include "RecordTestUtil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace kx::records;

namespace kx::records {
// Seconds per mode in failure messages.
inline void PrintTo(const ModeTimes& t, std::ostream* os)
{
    *os << "{connected " << t.connected << ", induced " << t.induced << ", null " << t.null << "}";
}
} // namespace kx::records

namespace {
ModeTimes RunRule(const std::vector<const char*>& lines)
{
    std::vector<TxRecord> records;
    for (const char* l : lines) records.push_back(DecodeTxRecord(QByteArrayView(l)));
    return ComputeModeTimes(records);
}
} // namespace

// Status nibble: 4 = Connected upright, 6 = Induced upright, 2 = Induced on its side (Null).
TEST(ModeTime, Rule)
{
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        ModeTimes expected;
    } cases[] = {
        {"on and off", {"0103230800000400", "010323090000F400"}, {3600, 0, 0}},
        {"off closes the run", {"0103230800000400", "010323090000F400", "0103231000002400"}, {3600, 0, 0}},
        {"later record decides induced", {"0103230800000200", "0103230830002600"}, {0, 1800, 0}},
        {"later record decides null", {"0103230800000600", "0103230830002200"}, {0, 0, 1800}},
        {"mode switch ends the run uncredited",
         {"0103230800000600", "0103230830002400", "010323090000F400"}, {1800, 0, 0}},
        {"power off first opens nothing", {"010323080000F400", "0103230810000400"}, {0, 0, 0}},
        {"power off first, then a run", {"010323080000F400", "0103230810000400", "010323082000F400"}, {600, 0, 0}},
        {"across midnight", {"0103232359000400", "0203230001002400"}, {120, 0, 0}},
        {"across days", {"0103231000000400", "0303231000002400"}, {172800, 0, 0}},
        {"across the year", {"3112232359590400", "0101240000012400"}, {2, 0, 0}},
        {"midnight is a time", {"0103230000000400", "0103230010002400"}, {600, 0, 0}},
        {"untimed events change nothing", {"0103230800000400", "0103230810003600", "0103230820005600",
                                           "0103230830002400"}, {1800, 0, 0}},
        {"current change is timed", {"0103230800000400", "0103230810004405"}, {600, 0, 0}},
        {"time going back adds nothing", {"0103231000000400", "0103230900002400", "0103230930002400"}, {1800, 0, 0}},
        {"bad time keeps the start", {"0103230800000400", "0103232500002400", "0103230900002400"}, {3600, 0, 0}},
        {"bad time on power off still closes", {"0103230800000400", "010323250000F400", "0103230900002400"},
         {0, 0, 0}},
        {"impossible date keeps the start", {"2802230800000400", "3102230800002400", "0103230800002400"},
         {86400, 0, 0}},
        // A record on a date that is not real takes no part: not even a Power Off, a Power On or a
        // record of the other mode ends the run around it.
        {"power off on an impossible date", {"2802230800000400", "310223090000F400", "0103230800002400"},
         {86400, 0, 0}},
        {"power on on an impossible date", {"2802230800000400", "3102230900000400", "0103230800002400"},
         {86400, 0, 0}},
        {"other mode on an impossible date", {"2802230800000400", "3102230900002600", "0103230800002400"},
         {86400, 0, 0}},
        {"impossible date opens nothing", {"310223090000F400", "3102230900000400", "0103230800002400"}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ModeTimes t = RunRule(c.lines);
        EXPECT_EQ(t.connected, c.expected.connected) << c.name;
        EXPECT_EQ(t.induced, c.expected.induced) << c.name;
        EXPECT_EQ(t.null, c.expected.null) << c.name;
    }
}

// A Power On means the device was off before it: a run left open because its Power Off was never
// logged closes there, and the time in between goes to no mode. Events: 0 Power On, 2 Mode Change,
// F Power Off.
TEST(ModeTime, PowerOnClosesARunThatMissedItsPowerOff)
{
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        ModeTimes expected;
    } cases[] = {
        {"normal on and off", {"0103230800000400", "0103230815002400", "010323083000F400"}, {1800, 0, 0}},
        {"missed power off across days",
         {"0103230800000400", "0103230900002400", "0303230800000400", "030323083000F400"}, {5400, 0, 0}},
        {"missed power off within a day",
         {"0103230800000400", "0103230810000400", "010323081500F400"}, {300, 0, 0}},
        {"two power ons in a row, induced upright",
         {"0103230800000600", "0103230805000600", "010323080600F600"}, {0, 60, 0}},
        {"mode changes without power off, then on again on its side",
         {"0103230800000600", "0103230830002600", "0203231000000200", "0203231020002200"}, {0, 1800, 1200}},
        {"mode changes back and forth without power off",
         {"0103230800000400", "0103230810002600", "0103230820002400", "0103230850002400", "0203230900000400",
          "020323093000F400"},
         {3600, 0, 0}},
        {"power on with a bad time still closes the run",
         {"0103230800000400", "0103230810002400", "0103232500000400", "0103230900002400", "010323091000F400"},
         {1200, 0, 0}},
        {"power on of the other mode closes the run",
         {"0103230800000400", "0103230810002400", "0203230800000600", "020323080100F600"}, {600, 60, 0}},
        // Timed Current Change (event 4): an Induced one ends the Connected run before it.
        {"current change of the other mode ends the run",
         {"0103230800000400", "0103230810004605", "0103230820002400"}, {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunRule(c.lines), c.expected) << c.name;
}

TEST(ModeTime, TotalsAdd)
{
    const ModeTimes t = RunRule({"0103230800000400", "0103230810002400", "0103230820002600", "0103230830002600",
                             "0103230840002200"});
    EXPECT_EQ(t, (ModeTimes{600, 600, 600}));
    EXPECT_EQ(t.Total(), 1800);
}
