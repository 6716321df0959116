/*
 * Checks how a locator line decodes into a LocatorRecord and how the record is shown: cell texts
 * per LocatorColumn, row and cell colours, position, date, time and stamp. kxtest's Loc builds the
 * lines, with Line() giving the 57-character form and Short() a shorter one. kxtest::Decode turns
 * a built line into a record, and DecodeLocatorRecord is called on cut prefixes to find where each
 * field starts to count. The last two tests cover the shared duration and day-number helpers.
 */
#include "records/LocatorRecord.h"

#include "RecordTestUtil.h"

#include <gtest/gtest.h>

using namespace kx::records;
using kxtest::Loc;

TEST(LocatorRecord, FullLineTexts)
{
    Loc l;
    // 51 degrees and 30.5 minutes north, and 0 degrees and 7.5 minutes west, so latitude is 51 +
    // 30.5/60 = 51.50833 and longitude is 7.5/60 = 0.125, negated for west.
    l.gps = "5130.50000N00007.50000W";
    l.alarmStatus = '3';
    l.alarmActive = '1';
    const QByteArray line = l.Line();
    ASSERT_EQ(line.size(), 57);
    const LocatorRecord r = kxtest::Decode(line);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(DateTimeText(r), "01/03/23   08:15:00");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Mode, false), "R");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Sens, false), " 50");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::SigStr, false), " 50");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Measurement, false), "Line");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Depth, false), "1.23");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Current, false), "");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::SelfTest, false), "* P *");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Gps, false), "G");
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::Alarm, false), "! 30cm");
    EXPECT_EQ(LocatorRowColour(r), MakeRgb(139, 186, 0));
    EXPECT_EQ(LocatorCellColour(r, LocatorColumn::SelfTest), kGreen);
    EXPECT_TRUE(r.hasPosition);
    EXPECT_NEAR(r.latitude, 51.5083333333, 1e-9);
    EXPECT_NEAR(r.longitude, -0.125, 1e-12);
    // The stamp is the day number in seconds plus the time of day: 8*3600 + 15*60 = 29700 seconds
    // past that midnight.
    EXPECT_EQ(r.Stamp(), std::int64_t(DayNumber(1, 3, 23)) * 86400 + 8 * 3600 + 15 * 60);
}

// Shows which prefix length decides the record type: up to 48 characters decode as type 1, and
// from 49 as type 2 with a position. The alarm text appears only from 56 characters.
TEST(LocatorRecord, TypeByLength)
{
    Loc l;
    l.gps = "5130.50000N00007.50000W";
    l.freq = '2';
    l.mode = '2';
    const QByteArray full = l.Line();
    struct Case {
        int length, type;
        const char* freq;
        bool position;
        const char* alarm;
    } cases[] = {
        {32, 1, "CF", false, ""},     {48, 1, "CF", false, ""},     {49, 2, "33kHz", true, ""},
        {50, 2, "33kHz", true, ""},   {55, 2, "33kHz", true, ""},   {56, 2, "33kHz", true, "OFF"},
        {57, 2, "33kHz", true, "OFF"},
    };
    for (const Case& c : cases) {
        // Each case decodes a prefix of the same full line, so only the cut point differs between
        // cases.
        const LocatorRecord r = DecodeLocatorRecord(QByteArrayView(full).first(c.length));
        EXPECT_EQ(r.type, c.type) << c.length;
        EXPECT_EQ(FrequencyText(r, false), c.freq) << c.length;
        EXPECT_EQ(r.hasPosition, c.position) << c.length;
        EXPECT_EQ(AlarmText(r), c.alarm) << c.length;
    }
    // 50 characters: the longitude is cut to "00007.5"; its number still counts.
    const LocatorRecord r50 = DecodeLocatorRecord(QByteArrayView(full).first(50));
    EXPECT_NEAR(r50.longitude, 0.125, 1e-12); // no "W" column: east
}

// The mode letters are 0 P, 1 R, 2 T, 3 A, and G in place of T when the generator flag is passed.
// Frequency '2' reads "CF" on a type 1 line but "33kHz" on a type 2 line, so the type decides the
// wording.
TEST(LocatorRecord, FrequencyAndModeLetterByModel)
{
    struct Case {
        char mode, freq;
        bool type2;
        bool generator;
        const char* letter;
        const char* freqText;
    } cases[] = {
        {'2', '2', false, false, "T", "CF"},     {'2', '2', true, false, "T", "33kHz"},
        {'2', '7', true, false, "T", ""},        {'2', '7', false, false, "T", ""},
        {'2', '3', false, false, "T", "Not defined"}, {'2', '6', true, false, "T", "LF 640 Hz"},
        {'2', '1', true, true, "G", ""},         {'1', '1', true, false, "R", ""},
        {'0', '0', true, false, "P", ""},        {'3', '0', true, false, "A", ""},
        {'5', '0', true, false, "", ""},
    };
    for (const Case& c : cases) {
        Loc l;
        l.mode = c.mode;
        l.freq = c.freq;
        // Line() or Short() is how the case picks the record type.
        const QByteArray line = c.type2 ? l.Line() : l.Short();
        const LocatorRecord r = kxtest::Decode(line);
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Mode, c.generator), c.letter) << line.toStdString();
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Frequency, c.generator), c.freqText) << line.toStdString();
    }
    EXPECT_TRUE(IsGeneratorModel(u"BRQ2"));
    EXPECT_TRUE(IsGeneratorModel(u"ARQ2"));
    EXPECT_FALSE(IsGeneratorModel(u"ERQ2"));
    // The model test is case-sensitive, so lowercase "arq2" is not a generator.
    EXPECT_FALSE(IsGeneratorModel(u"arq2"));
    EXPECT_EQ(ModeName(LocatorMode::Transmitter, true), "Generator");
    EXPECT_EQ(ModeName(LocatorMode::Transmitter, false), "Transmitter");
}

// Mode '5' maps to None: the row is black and the self-test character is shown as it came, without
// the pass marks or a colour.
TEST(LocatorRecord, UnknownModeTakesNothingFromElsewhere)
{
    Loc l;
    l.mode = '5';
    l.selfTest = 'G';
    const LocatorRecord r = kxtest::Decode(l.Line());
    EXPECT_EQ(r.mode, LocatorMode::None);
    EXPECT_EQ(LocatorRowColour(r), kBlack);
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::SelfTest, false), "G");
    EXPECT_EQ(LocatorCellColour(r, LocatorColumn::SelfTest), kBlack);
}

// The signal bar is scaled against 30 and the sensitivity against 255, with the result rounded
// down. For example 128*100/255 = 50.2 gives 50, and -5 of 30 = -16.7 gives -17. Unreadable digits
// give 0, and values that are not negative carry a leading space.
TEST(LocatorRecord, Percentages)
{
    struct Case {
        const char* bar;
        const char* sens;
        const char* sig;
        const char* sensText;
    } cases[] = {
        {"15", "128", " 50", " 50"}, {"30", "255", " 100", " 100"}, {"10", "000", " 33", " 0"},
        {"69", "999", " 230", " 391"}, // 69 of 30 is exactly 230
        {"00", "001", " 0", " 0"},    {"-5", "-01", "-17", "-1"},  {"5.", "1.5", " 16", " 0"},
        {"XX", "AAA", " 0", " 0"},
    };
    for (const Case& c : cases) {
        Loc l;
        l.bar = c.bar;
        l.sens = c.sens;
        const LocatorRecord r = kxtest::Decode(l.Line());
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::SigStr, false), c.sig) << c.bar;
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Sens, false), c.sensText) << c.sens;
    }
}

// Line and Sonde show the three digits as metres with two decimals, so "123" reads 1.23. Current
// shows whole numbers from 10 up and hundredths below 10, so "009" reads 0.09. An unknown
// measurement character is shown as it stands.
TEST(LocatorRecord, DepthAndCurrent)
{
    struct Case {
        char meas;
        const char* digits;
        const char* name;
        const char* depth;
        const char* current;
    } cases[] = {
        {'1', "123", "Line", "1.23", ""},  {'2', "045", "Sonde", "0.45", ""}, {'3', "045", "Current", "", "45"},
        {'3', "100", "Current", "", "100"}, {'3', "010", "Current", "", "10"}, {'3', "009", "Current", "", "0.09"},
        {'3', "000", "Current", "", "0.00"}, {'0', "123", "", "", ""},          {'7', "123", "7", "", ""},
    };
    for (const Case& c : cases) {
        Loc l;
        l.meas = c.meas;
        l.depth = c.digits;
        const LocatorRecord r = kxtest::Decode(l.Line());
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Measurement, false), c.name) << c.digits;
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Depth, false), c.depth) << c.digits;
        EXPECT_EQ(LocatorCellText(r, LocatorColumn::Current, false), c.current) << c.digits;
    }
}

TEST(LocatorRecord, SelfTestAndAlarmColours)
{
    Loc l;
    l.selfTest = 'F';
    // Mode '0' is chosen so the row colour is orange (255, 142, 70). Self-test 'F' overrides that
    // colour with red in every column.
    l.mode = '0';
    LocatorRecord r = kxtest::Decode(l.Line());
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::SelfTest, false), "* F *");
    // Every column index up to kLocatorColumnCount is cast to LocatorColumn, so a column added
    // later is covered too.
    for (int c = 0; c < kLocatorColumnCount; ++c) EXPECT_EQ(LocatorCellColour(r, LocatorColumn(c)), kRed) << c;

    l.selfTest = 'p'; // case matters: no pass mark
    r = kxtest::Decode(l.Line());
    EXPECT_EQ(LocatorCellText(r, LocatorColumn::SelfTest, false), "p");
    EXPECT_EQ(LocatorCellColour(r, LocatorColumn::SelfTest), MakeRgb(255, 142, 70));

    struct Case {
        char status, active;
        const char* text;
        bool red;
    } cases[] = {{'0', '1', "OFF", true},   {'0', '0', "OFF", true}, {'T', '0', "Tmp Off", true},
                 {'3', '0', "", false},     {'3', '1', "! 30cm", false}, {'9', '1', "! 90cm", false}};
    for (const Case& c : cases) {
        l.selfTest = 'P';
        l.alarmStatus = c.status;
        l.alarmActive = c.active;
        r = kxtest::Decode(l.Line());
        EXPECT_EQ(AlarmText(r), c.text);
        EXPECT_EQ(LocatorCellColour(r, LocatorColumn::Alarm) == kRed, c.red) << c.text;
        EXPECT_EQ(LocatorCellColour(r, LocatorColumn::Mode), MakeRgb(255, 142, 70)); // the rest keep the row colour
    }
}

// Records only the three exact all-zero forms as having no position. A field with one zero half is
// still no position for the record, yet it counts as a fix for the exports.
TEST(LocatorRecord, Positions)
{
    struct Case {
        const char* gps;
        bool position;
        bool fix; // the exports' test
        double lat, lon;
    } cases[] = {
        {"0000.00000N00000.00000E", false, false, 0, 0},
        {"0000000000X00000000000X", false, false, 0, 0},
        {"00000000000000000000000", false, false, 0, 0},
        {"0000.00000N00012.00000E", false, true, 0, 0}, // one-sided: zero latitude
        {"5130.00000S00000.00000E", false, true, 0, 0}, // one-sided: zero longitude
        {"5130.00000S17930.00000E", true, true, -51.5, 179.5},
        {"0030.00000N00030.00000W", true, true, 0.5, -0.5},
        // Only the three exact forms mean no position.
        {"0000.00000S00000.00000W", false, true, 0, 0},
        {"0000.00000N00000.00000W", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        Loc l;
        l.gps = c.gps;
        const LocatorRecord r = kxtest::Decode(l.Line());
        EXPECT_EQ(r.hasPosition, c.position) << c.gps;
        EXPECT_EQ(HasGpsFix(l.Line()), c.fix) << c.gps;
        EXPECT_NEAR(r.latitude, c.lat, 1e-12) << c.gps;
        EXPECT_NEAR(r.longitude, c.lon, 1e-12) << c.gps;
    }
    // The test looks at the field alone: a field cut short, or none at all, differs from every
    // no-position form.
    EXPECT_TRUE(HasGpsFix(Loc().Short()));
    Loc cut;
    cut.gps = "5130.00000N00015.00000W";
    EXPECT_TRUE(HasGpsFix(cut.Line().left(54)));
    EXPECT_TRUE(HasGpsFix(Loc().Line().left(54))); // "0000.00000N00000.00000" is no longer a form
    // An empty view differs from every no-position form, so it counts as a fix.
    EXPECT_TRUE(HasGpsFix(QByteArrayView()));
    EXPECT_FALSE(kxtest::Decode(Loc().Short()).hasPosition);
}

TEST(LocatorRecord, Dates)
{
    Loc l;
    l.date = "310214"; // 31/02/14 is no date
    LocatorRecord r = kxtest::Decode(l.Line());
    // DateValid checks the calendar, but DateText keeps the received digits. A stamp for an
    // invalid date is -1.
    EXPECT_FALSE(r.DateValid());
    EXPECT_EQ(DateText(r), "31/02/14");
    EXPECT_EQ(r.Stamp(), -1);
    // 29 February is valid in 2024, a leap year, and invalid in 2023.
    l.date = "290224";
    EXPECT_TRUE(kxtest::Decode(l.Line()).DateValid());
    l.date = "290223";
    EXPECT_FALSE(kxtest::Decode(l.Line()).DateValid());
    l.date = "010323";
    l.time = "246000";
    r = kxtest::Decode(l.Line());
    EXPECT_TRUE(r.DateValid());
    // Hour 24 and minute 60 fail TimeValid, while TimeText still shows the digits unchanged.
    EXPECT_FALSE(r.TimeValid());
    EXPECT_EQ(TimeText(r), "24:60:00");
}

// Hours do not wrap at a day: 90061 = 25*3600 + 60 + 1 reads 25 hours, 1 minute and 1 second.
TEST(RecordText, DurationText)
{
    struct Case {
        long long s;
        const char* text;
    } cases[] = {{0, "0 Hrs,0 Mins,0 Secs,"},       {59, "0 Hrs,0 Mins,59 Secs,"},   {60, "0 Hrs,1 Mins,0 Secs,"},
                 {61, "0 Hrs,1 Mins,1 Secs,"},      {3599, "0 Hrs,59 Mins,59 Secs,"}, {3600, "1 Hrs,0 Mins,0 Secs,"},
                 {3660, "1 Hrs,1 Mins,0 Secs,"},    {3661, "1 Hrs,1 Mins,1 Secs,"},   {7200, "2 Hrs,0 Mins,0 Secs,"},
                 {90061, "25 Hrs,1 Mins,1 Secs,"}};
    for (const Case& c : cases) EXPECT_EQ(DurationText(c.s), c.text) << c.s;
    // A negative duration is not split: hours and minutes stay 0, and the whole value lands in the
    // seconds.
    const HoursMinsSecs neg = SplitDuration(-86280);
    EXPECT_EQ(neg.hours, 0);
    EXPECT_EQ(neg.mins, 0);
    EXPECT_EQ(neg.secs, -86280);
}

TEST(RecordText, DayNumbers)
{
    int d, m, y;
    // Round trip through DayFromNumber, which returns the full year, hence y - 2000. Day 0 is 1
    // January 2000, and 36524 is 31 December 2099.
    for (int n : {0, 59, 60, 365, 366, 8500, 36524}) {
        DayFromNumber(n, &d, &m, &y);
        EXPECT_EQ(DayNumber(d, m, y - 2000), n);
    }
    EXPECT_EQ(DayNumber(1, 1, 0), 0);
    EXPECT_EQ(DayNumber(1, 3, 0), 60); // 2000 was a leap year
    // Day 0 and month 13 are both rejected with -1.
    EXPECT_EQ(DayNumber(0, 3, 0), -1);
    EXPECT_EQ(DayNumber(1, 13, 0), -1);
}
