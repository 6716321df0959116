// The line tests and the one decoder of each record field: date and time, mode, frequency code
// and position.
#include "records/LineTest.h"
#include "records/RecordFields.h"

#include "RecordTestUtil.h"

#include <gtest/gtest.h>

using namespace kx::records;
using kxtest::Loc;

// The cases show the two line tests: a locator line of 31 characters is refused and one of 32 or
// more is accepted, while a comma or the Latin-1 byte 0xE9 refuses it; a transmitter line must be
// exactly 16 upper-case hexadecimal characters, so a lower-case letter, a space, 15 or 17
// characters all refuse it.
TEST(RecordLineTest, LocatorAndTransmitterLines)
{
    const struct {
        QByteArray line;
        bool locator, transmitter;
    } cases[] = {
        {QByteArray(31, '0'), false, false},
        {QByteArray(32, '0'), true, false},
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu+-.", true, false},
        {QByteArray(40, '0').replace(20, 1, ","), false, false},
        {QByteArray(40, '0').replace(5, 1, "\xE9"), false, false},
        {"0503191430071A00", false, true},
        {"0503191430071a00", false, false},  // lower-case hexadecimal
        {"0503191430 71A00", false, false},
        {"0503191430071A0", false, false},   // 15 characters
        {"0503191430071A00F", false, false}, // 17 characters
        {"", false, false},
    };
    // Each case goes through both the byte-array and the QString overloads, the QString made with
    // fromLatin1 so 0xE9 stays one character; both must give the same answer.
    for (const auto& c : cases) {
        EXPECT_EQ(IsLocatorRecordLine(c.line), c.locator) << c.line.constData();
        EXPECT_EQ(IsLocatorRecordLine(QString::fromLatin1(c.line)), c.locator) << c.line.constData();
        EXPECT_EQ(IsTransmitterRecordLine(c.line), c.transmitter) << c.line.constData();
        EXPECT_EQ(IsTransmitterRecordLine(QString::fromLatin1(c.line)), c.transmitter) << c.line.constData();
    }
}

// The fields decode independently: a bad day "A1" gives day -1 but the time is still read, and a
// bad hour, minute or second gives secondOfDay -1 while the date stays real; month 13 is kept as
// 13 yet gives no day number.
TEST(RecordFields, DateAndTime)
{
    const struct {
        QByteArray line;
        int day, month, year2;
        bool dateReal;
        int secondOfDay;
    } cases[] = {
        {"010323081500", 1, 3, 23, true, 8 * 3600 + 15 * 60},
        {"290224000000", 29, 2, 24, true, 0},
        {"290223235959", 29, 2, 23, false, 86399}, // no leap year
        {"310214120000", 31, 2, 14, false, 43200},
        {"011319120000", 1, 13, 19, false, 43200}, // month 13, never January of 2020
        {"010323240000", 1, 3, 23, true, -1},
        {"010323106000", 1, 3, 23, true, -1},
        {"0103231000AA", 1, 3, 23, true, -1},
        {"A10323100000", -1, 3, 23, false, 36000},
        {"0103", 1, 3, -1, false, -1}, // columns beyond the line
    };
    for (const auto& c : cases) {
        const RecordDateTime t = DecodeDateTime(c.line);
        EXPECT_EQ(t.day, c.day) << c.line.constData();
        EXPECT_EQ(t.month, c.month) << c.line.constData();
        EXPECT_EQ(t.year2, c.year2) << c.line.constData();
        // dayNumber is non-negative only for a real calendar date, and Stamp() only when the date
        // is real and the time valid.
        EXPECT_EQ(t.dayNumber >= 0, c.dateReal) << c.line.constData();
        EXPECT_EQ(t.secondOfDay, c.secondOfDay) << c.line.constData();
        EXPECT_EQ(t.Stamp() >= 0, c.dateReal && c.secondOfDay >= 0) << c.line.constData();
    }
    // Day numbers count from 1 January 2000 as 0, so 2 January 2000 is day 1 and its stamp at
    // 00:00:01 is 1 * 86400 + 1 = 86401.
    const RecordDateTime t = DecodeDateTime("020100000001");
    EXPECT_EQ(t.dayNumber, 1);
    EXPECT_EQ(t.Stamp(), 86401);
}

// DayNumberOf takes only dates from 2000 through 2099 and gives -1 for any other or a null QDate,
// while DaysFromCivil also counts before 2000; DayNumber takes day, month and two-digit year in
// that order.
TEST(RecordFields, DayNumbersDatesAndStamps)
{
    EXPECT_EQ(DayNumberOf(QDate(2000, 1, 1)), 0);
    EXPECT_EQ(DayNumberOf(QDate(2018, 5, 17)), DayNumber(17, 5, 18));
    EXPECT_EQ(DayNumberOf(QDate(1999, 12, 31)), -1);
    EXPECT_EQ(DayNumberOf(QDate(2100, 1, 1)), -1);
    EXPECT_EQ(DayNumberOf(QDate()), -1);
    EXPECT_EQ(DateOfDayNumber(DayNumber(29, 2, 24)), QDate(2024, 2, 29));
    EXPECT_EQ(DaysFromCivil(1999, 12, 31), -1);
    EXPECT_EQ(DaysFromCivil(2024, 2, 29), DayNumber(29, 2, 24));
    // Stamps before 2000 split back into the day before and a time of day.
    EXPECT_EQ(DayNumberOfStamp(-1), -1);
    // The split rounds down, not toward zero: stamp -1 is the last second, 86399, of day -1.
    EXPECT_EQ(SecondOfDayOfStamp(-1), 86399);
    EXPECT_EQ(DayNumberOfStamp(86400), 1);
    EXPECT_EQ(SecondOfDayOfStamp(86401), 1);
    // DayFromNumber writes day, month and a four-digit year through its pointers, here 31 December
    // 1999 for day -1.
    int d, m, y;
    DayFromNumber(-1, &d, &m, &y);
    EXPECT_EQ(QDate(y, m, d), QDate(1999, 12, 31));
}

// Mode characters '0' to '3' map to the four modes and anything else, NUL included, to None; a
// frequency digit gives its value and any other character -1; the line length alone decides the
// record type, 48 giving 1 and 49 giving 2.
TEST(RecordFields, ModeFrequencyAndType)
{
    EXPECT_EQ(DecodeMode('0'), LocatorMode::Power);
    EXPECT_EQ(DecodeMode('1'), LocatorMode::Radio);
    EXPECT_EQ(DecodeMode('2'), LocatorMode::Transmitter);
    EXPECT_EQ(DecodeMode('3'), LocatorMode::AllScan);
    for (char c : {'4', '9', 'A', '\0'}) EXPECT_EQ(DecodeMode(c), LocatorMode::None) << c;
    EXPECT_EQ(DecodeFrequency('0'), 0);
    EXPECT_EQ(DecodeFrequency('9'), 9);
    for (char c : {'A', '+', '\0'}) EXPECT_EQ(DecodeFrequency(c), -1) << c;
    EXPECT_EQ(LocatorRecordType(QByteArray(48, '0')), 1);
    EXPECT_EQ(LocatorRecordType(QByteArray(49, '0')), 2);
}

// Latitudes take two degree digits and longitudes three, the rest being minutes: "5130.12000N" is
// 51 + 30.12 / 60 = 51.502, and "00007.50000W" is -(7.5 / 60) = -0.125.
TEST(RecordFields, PositionParts)
{
    struct Case {
        const char* gps;
        double lat, lon;
        bool latUsable, lonUsable; // PositionPart::Usable
        bool exact;    // both parts written in full
        bool position; // both numbers non-zero
        bool noFix;    // one of the no-position forms
    } cases[] = {
        {"5130.12000N00007.50000W", 51.502, -0.125, true, true, true, true, false},
        {"3352.00000S15112.00000E", -(33 + 52 / 60.0), 151.2, true, true, true, true, false},
        {"9000.00000N18000.00000W", 90, -180, true, true, true, true, false},
        {"9000.00001N18000.00000E", 90 + 0.00001 / 60, 180, false, true, true, true, false},
        {"5160.00000N00007.50000W", 52, -0.125, false, true, true, true, false}, // minutes of 60
        {"0000.00000N00000.00000E", 0, 0, true, true, true, false, true},
        {"0000.00000S00000.00000W", 0, 0, true, true, true, false, false},
        {"0000000000X00000000000X", 0, 0, true, true, false, false, true},
        {"00000000000000000000000", 0, 0, true, true, false, false, true},
        {"5130.1234N00007.500000W", 51 + 30.1234 / 60, -0.125, false, true, false, true, false}, // "N" in the minutes
        {"51-0.12345N00007.50000W", 51 - 0.12345 / 60, -0.125, false, true, false, true, false}, // negative minutes
    };
    // Loc::Line places the GPS text at its column in a full record line.
    for (const Case& c : cases) {
        Loc l;
        l.gps = c.gps;
        const QByteArray line = l.Line(); // the field views into it
        const GpsField g = DecodeGpsField(line);
        ASSERT_TRUE(g.Whole()) << c.gps;
        // Read gives a value even for a part that fails Usable: "5160.00000N" reads as 51 + 60 /
        // 60 = 52.
        const PositionReading lat = g.latitude.Read(), lon = g.longitude.Read();
        EXPECT_DOUBLE_EQ(lat.value, c.lat) << c.gps;
        EXPECT_DOUBLE_EQ(lon.value, c.lon) << c.gps;
        EXPECT_EQ(g.latitude.Usable(), c.latUsable) << c.gps;
        EXPECT_EQ(g.longitude.Usable(), c.lonUsable) << c.gps;
        // Only the N and E zero form counts as a no-fix form; the S and W zero form has no
        // position but is not a no-fix form either.
        EXPECT_EQ(g.latitude.Exact() && g.longitude.Exact(), c.exact) << c.gps;
        EXPECT_EQ(g.HasPosition(), c.position) << c.gps;
        EXPECT_EQ(g.NoFixForm(), c.noFix) << c.gps;
    }
}

// The text accessors keep the digits as written, leading zeros included, and the minutes are held
// as mantissa 512345 with 5 decimals, an exact 5.12345.
TEST(RecordFields, PositionKeepsTheMinutesDigits)
{
    Loc l;
    l.gps = "5105.12345N00007.50000W";
    const QByteArray line = l.Line(); // the field views into it
    const GpsField g = DecodeGpsField(line);
    EXPECT_EQ(g.latitude.DegreeText(), "51");
    EXPECT_EQ(g.latitude.MinuteText(), "05.12345");
    EXPECT_EQ(g.longitude.DegreeText(), "000");
    EXPECT_EQ(g.longitude.MinuteText(), "07.50000");
    const PositionReading r = g.latitude.Read();
    EXPECT_EQ(r.minutes.mantissa, 512345);
    EXPECT_EQ(r.minutes.decimals, 5);
    EXPECT_EQ(r.degrees.mantissa, 51);
}

// Cutting one line to 50, 48 and 32 characters shows how the decoder treats a short line.
TEST(RecordFields, PositionPartsOfShortLinesAndByTheirLetter)
{
    // 50 characters: the longitude is cut to "00007.5", its letter missing.
    Loc l;
    l.gps = "5130.50000N00007.50000W";
    const QByteArray line = l.Line(); // the fields view into it
    // At 50 characters the line still counts as type two but is not whole; at 48 it is not type
    // two and has no position; at 32 the field text is empty.
    const QByteArray fifty = line.left(50), fortyEight = line.left(48), thirtyTwo = line.left(32);
    const GpsField cut = DecodeGpsField(fifty);
    EXPECT_FALSE(cut.Whole());
    EXPECT_TRUE(cut.typeTwo);
    EXPECT_EQ(cut.longitude.text, "00007.5");
    EXPECT_EQ(cut.longitude.hemisphere, '\0');
    // With no letter the cut longitude reads as positive: 7.5 / 60 = 0.125.
    EXPECT_DOUBLE_EQ(cut.longitude.Read().value, 0.125);
    const GpsField none = DecodeGpsField(fortyEight);
    EXPECT_FALSE(none.typeTwo);
    EXPECT_FALSE(none.HasPosition());
    EXPECT_TRUE(DecodeGpsField(thirtyTwo).text.isEmpty());

    // Read as its letter says: a latitude letter on the longitude's part gives two degree digits.
    const PositionPart lon{"05130.00000", 'N', 3};
    // ByHemisphere splits the text again by the letter: 'N' gives two degree digits, so 130
    // minutes remain and the part is not usable.
    EXPECT_EQ(lon.ByHemisphere().degreeChars, 2);
    EXPECT_EQ(lon.ByHemisphere().MinuteText(), "130.0000");
    EXPECT_FALSE(lon.ByHemisphere().Usable());
    // 'X' gives three degree digits, leaving "0.12345" as minutes.
    const PositionPart lat{"0130.12345", 'X', 2};
    EXPECT_EQ(lat.ByHemisphere().degreeChars, 3);
    EXPECT_EQ(lat.ByHemisphere().MinuteText(), "0.12345");
}

// The one rule by which the CSV, the KML and the map take a latitude or longitude part as a
// position: degree characters all digits, minute characters digits with at most one point,
// minutes below 60, at most 90 (latitude) or 180 (longitude) degrees, compared exactly.
TEST(RecordFields, UsablePositionParts)
{
    const struct {
        const char* text;
        int degreeChars;
        bool usable;
    } cases[] = {
        {"5130.12000", 2, true},   {"0000.00000", 2, true},   {"9000.00000", 2, true},
        {"8959.99999", 2, true},   {"513.012000", 2, true},   {"5100000059", 2, true},  // 59 minutes, no point
        {"2565.12400", 2, false},  {"5160.00000", 2, false},  {"9030.00000", 2, false},
        {"9000.00001", 2, false},  {"9100.00000", 2, false},
        {"51A0.12000", 2, false},  {"5130.1.000", 2, false},  {"5130.1200x", 2, false},
        {" 530.12000", 2, false},  {"+530.12000", 2, false},  {"51-0.12345", 2, false},
        {"51", 2, false},          {"51.", 2, false},         {"5", 2, false},          {"", 2, false},
        {"5107.5", 2, true},       // a line that ends early: the minutes it holds
        {"18000.00000", 3, true},  {"17959.99999", 3, true},  {"00133.20000", 3, true},
        {"00000.00000", 3, true},  {"0000000000", 3, true},   // the no-fix form read by its "X"
        {"18100.00000", 3, false}, {"18000.00001", 3, false}, {"00075.00000", 3, false},
        {"0X007.50000", 3, false}, {"00060.00000", 3, false}, {"99999.99999", 3, false},
    };
    for (const auto& c : cases) {
        // The letter is 'N' for every case, yet the three-digit cases are held to 180 degrees, so
        // Usable goes by degreeChars and not by the letter.
        const PositionPart part{c.text, 'N', c.degreeChars};
        EXPECT_EQ(part.Usable(), c.usable) << c.text << " " << c.degreeChars;
    }
}
