// KML export: reading the data file, segments and thinning, point texts, UTC time stamps and the
// document, checked by xmllint and read back by gpsbabel.
#include "ExportTestSupport.h"

#include "export/KmlExport.h"
#include "export/KmlText.h"
#include "export/KmlRecords.h"
#include "export/KmlSegments.h"
#include "export/KmlWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>

using kx::LogData;
using kx::LogLine;
using kx::LogRecord;
using kxtest::DataFile;
using kxtest::Rec;

namespace {

// Parses a line that the calling test expects to be a position record. A line that parses
// otherwise is recorded as a test failure showing the line, and the test carries on with whatever
// the parser left in the record.
LogRecord Parsed(const QByteArray& line)
{
    LogRecord r;
    EXPECT_EQ(kx::ParseLogLine(line, r), LogLine::Position) << line.constData();
    return r;
}

// Tests go through the same text path as a real file: the lines get CRLF ends, an identity line
// goes first and the end mark goes last. The default identity gives model ARQ4 and serial
// SN000042, which several expectations below rely on.
LogData Data(const std::vector<QByteArray>& lines, const QByteArray& identity = "Crew1,ARQ4,SN000042")
{
    return kx::ParseLogText(DataFile(identity, lines));
}

// Positions east of a start at the same latitude, `metres` apart.
QByteArray LonEast(double metres)
{
    // 0.00007.50000 W is -0.125 degrees; a degree of longitude at 51.502 N is about 69.3 km.
    const double deg = metres / 1000.0 / (6371 * M_PI / 180 * std::cos(51.502 * M_PI / 180));
    // Moving east from a west longitude lowers the minutes west. For 10 m: 0.01 km / about 69.22
    // km per degree is 0.0001445 degrees, or 0.00867 minutes, leaving 7.49133. The letter stays
    // the Rec default 'W', so `metres` must stay under about 8.6 km to keep the minutes positive.
    const double minutes = 7.5 - deg * 60;
    // Gives the 11-character longitude field, for example "000" + "07.49133" = "00007.49133". The
    // zero padding to eight characters keeps two minute digits before the point.
    return "000" + QByteArray::number(minutes, 'f', 5).rightJustified(8, '0');
}

// Every element name below Placemark, in order, for the first placemark whose name is `title`.
QStringList PlacemarkChildren(const QByteArray& doc, const QString& title)
{
    // Scans the whole document and restarts `names` at each Placemark, so the returned list
    // belongs to the first placemark whose direct child <name> equals `title`. The result is empty
    // when no placemark matches.
    QXmlStreamReader x(doc);
    QStringList names;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Placemark")) {
            names.clear();
            // Depth 1 means a direct child of the Placemark. Grandchildren such as LineStyle or
            // coordinates raise the depth and are not listed.
            int depth = 1;
            bool match = false;
            while (depth > 0 && !x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (depth == 1) names << x.name().toString();
                    if (depth == 1 && x.name() == QLatin1String("name")) {
                        // readElementText leaves the reader on the end tag of <name>. Depth is
                        // therefore not raised for it, because that end tag will not be seen
                        // again. Raising it would leave depth one too high, and the loop would run
                        // past the placemark's end.
                        match = x.readElementText() == title;
                        continue;
                    }
                    ++depth;
                } else if (x.isEndElement()) {
                    --depth;
                }
            }
            if (match) return names;
        }
    }
    return {};
}

// Outside CI a missing xmllint or gpsbabel makes this check pass without running. With CI=true it
// adds a failure.
void CheckWithTools(const QString& path, int points) { kxtest::CheckKmlWithTools(path, points); }

// ---- Reading --------------------------------------------------------------------------------

TEST(KmlRead, PositionToDegrees)
{
    // The expected degrees hold even for invalid cases, because the function still returns the
    // plain arithmetic value. For example, "5160.00000" N gives 51 + 60/60 = 52 but is flagged
    // invalid.
    struct Case {
        const char* position;
        char hemisphere;
        double degrees;
        bool valid;
    } cases[] = {
        {"5130.12000", 'S', -51.502, true},   {"00007.50000", 'W', -0.125, true},
        {"5130.00000", 'N', 51.5, true},      {"00115.00000", 'E', 1.25, true},
        {"0000.00000", 'N', 0, true},         {"9000.00000", 'N', 90, true},
        {"18000.00000", 'W', -180, true},     {"5160.00000", 'N', 52, false}, // minutes of 60
        {"5199.99999", 'N', 51 + 99.99999 / 60, false},                       // never rolled into 52.67
        {"9100.00000", 'S', -91, false},      {"9000.00100", 'N', 90 + 0.001 / 60, false},
        {"18100.00000", 'E', 181, false},     {"00060.00000", 'E', 1, false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected answer, which proves the function writes
        // it both to true and to false.
        bool valid = !c.valid;
        const double v = kx::PositionToDegrees(c.position, c.hemisphere, &valid);
        EXPECT_DOUBLE_EQ(v, c.degrees) << c.position;
        EXPECT_EQ(valid, c.valid) << c.position;
    }
}

TEST(KmlRead, RecordLinesByLengthAndContent)
{
    const QByteArray full = Rec{}.Line();
    // Default field widths add up to 57: date and time 12, mode and freq 2, bars 2, gain 3, meas
    // 1, depth 3, swing and overload 2, blade and paddle 6, self test 1, latitude 10, N/S 1,
    // longitude 11, E/W 1, alarm 1, sounding 1.
    ASSERT_EQ(full.size(), 57);
    // Offsets in the default line: the first 32 characters run up to the self-test letter,
    // latitude and its letter end at 43, longitude and its letter end at 55, and the two alarm
    // columns end at 57. A position of all zero digits is read as no fix whatever its letters,
    // while non-zero digits with a wrong letter make the line invalid.
    struct Case {
        QByteArray line;
        LogLine result;
    } cases[] = {
        {full, LogLine::Position},
        {full.left(56), LogLine::NoPosition},  // the whole position field, no alarm-active column:
        {full.left(55), LogLine::NoPosition},  // only lines of 57 characters or more are read
        {full.left(54), LogLine::NoPosition},  // position field cut short
        {full.left(48), LogLine::NoPosition},  // a record without position columns
        {full.left(31), LogLine::Invalid},     // no record
        {Rec{.lat = "0000.00000", .ns = 'N', .lon = "00000.00000", .ew = 'E'}.Line(), LogLine::NoPosition},
        {full.left(32) + "0000000000X00000000000X00", LogLine::NoPosition},
        {full.left(32) + "00000000000000000000000" + "00", LogLine::NoPosition},
        {Rec{.lat = "0000.00000"}.Line(), LogLine::Position}, // longitude alone is a position
        {Rec{.date = "310219"}.Line(), LogLine::Invalid},     // 31 February
        {Rec{.date = "290219"}.Line(), LogLine::Invalid},     // 2019 is no leap year
        {Rec{.date = "290220"}.Line(), LogLine::Position},
        {Rec{.date = "011319"}.Line(), LogLine::Invalid},     // month 13, never January of 2020
        {Rec{.time = "240000"}.Line(), LogLine::Invalid},
        {Rec{.time = "106000"}.Line(), LogLine::Invalid},
        {Rec{.time = "1000AA"}.Line(), LogLine::Invalid},
        {Rec{.lat = "5160.00000"}.Line(), LogLine::Invalid},
        {Rec{.lat = "9130.00000"}.Line(), LogLine::Invalid},
        {Rec{.lon = "18100.00000"}.Line(), LogLine::Invalid},
        {Rec{.blade = "<&>"}.Line(), LogLine::Invalid},       // characters no record holds
        // Letters that do not belong to their part: a line shifted by one character put the
        // longitude's digits and letter where the latitude's belong.
        {Rec{.lat = "5130.12345", .ns = 'E'}.Line(), LogLine::Invalid},
        {Rec{.ew = 'N'}.Line(), LogLine::Invalid},
        {"170518101500115128112300+05-03P5130.12345N00007.543211W30", LogLine::Invalid},
    };
    // A fresh record for each case, so no field read from an earlier line can satisfy a later one.
    for (const Case& c : cases) {
        LogRecord r;
        EXPECT_EQ(kx::ParseLogLine(c.line, r), c.result) << c.line.constData();
    }
}

TEST(KmlRead, RecordFields)
{
    // The field values are picked so that swing, blade angle and self test each raise a warning.
    // The warnings appear in the text in that order, each followed by "! ".
    const LogRecord r = Parsed(Rec{.date = "030219", .time = "101502", .mode = '2', .freq = '4', .swing = '1',
                                   .blade = "UUU", .selfTest = 'F', .alarm = '3', .active = '1'}
                                   .Line());
    EXPECT_EQ(r.DateText(), "03/02/19");
    EXPECT_EQ(r.TimeText(), "10:15:02");
    // The two-digit year 19 is read as 2019, and the time is local, not UTC.
    EXPECT_EQ(r.DateTime(), QDateTime(QDate(2019, 2, 3), QTime(10, 15, 2), Qt::LocalTime));
    // 5130.12000 N is 51 + 30.12/60 = 51.502, and 00007.50000 W is -(7.5/60) = -0.125.
    EXPECT_DOUBLE_EQ(r.Lat, 51.502);
    EXPECT_DOUBLE_EQ(r.Lon, -0.125);
    EXPECT_EQ(r.Mode(), '2');
    EXPECT_EQ(r.Freq(), '4');
    EXPECT_EQ(r.Swing(), 1);
    EXPECT_EQ(r.Alarm, '3');
    EXPECT_EQ(r.AlarmSounding, '1');
    EXPECT_EQ(r.WarningsText(), "Swing! Blade Angle! Self Test Fail! ");
    EXPECT_EQ(Parsed(Rec{.overload = '1', .paddle = "TTT", .selfTest = 'B'}.Line()).WarningsText(),
              "Overload! Paddle Angle! Self Test Fail! ");
    // Only certain values warn: swing '2', blade "uuu" and self test 'G' give no warning text at
    // all.
    EXPECT_EQ(Parsed(Rec{.swing = '2', .blade = "uuu", .selfTest = 'G'}.Line()).WarningsText(), "");
}

TEST(KmlRead, IdentityLineGivesModelAndSerial)
{
    const QByteArray rec = Rec{}.Line();
    // Model and serial come from the first line only. The later comma line is not a record, so it
    // is counted as skipped while both position records count.
    LogData d = Data({rec, "T,Crew1,EVN,SN000099", rec});
    EXPECT_EQ(d.Model, "ARQ4");
    EXPECT_EQ(d.Serial, "SN000042");
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Skipped, 1); // the later comma line is no record

    // The quoted user name holds a comma, yet model and serial are still read as the second and
    // third fields.
    d = Data({rec}, "Smith, \"JJ\",ARQ2,SN1"); // a comma in the user name shifts nothing
    EXPECT_EQ(d.Model, "ARQ2");
    EXPECT_EQ(d.Serial, "SN1");

    // No identity line: the first line is read as a record and model and serial stay empty.
    d = kx::ParseLogText("//note\r\n" + rec + "\r\n" + rec + "\r\n\x1A\r\n");
    // "//note" names no user, model or serial, so it is taken as a record line instead of an
    // identity. Only the two real records count.
    EXPECT_EQ(d.Model, "");
    EXPECT_EQ(d.Count(), 2);
}

TEST(KmlRead, ImpossibleLinesAreSkippedAndCounted)
{
    // Traced: the default record counts. 31 February, 60 minutes of latitude and "garbage" are
    // skipped (3). The all-zero position is NoPosition, so it is neither counted nor skipped. The
    // record at 10:00:01 counts (2).
    const LogData d = Data({Rec{}.Line(), Rec{.date = "310219"}.Line(), Rec{.lat = "5160.00000"}.Line(), "garbage",
                            Rec{.lat = "0000.00000", .lon = "00000.00000", .ew = 'E'}.Line(), Rec{}.At("100001").Line()});
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Skipped, 3);
}

TEST(KmlRead, NameTitleAndStampFromTheFileName)
{
    struct Case {
        const char* path;
        const char* name;
        const char* title;
    } cases[] = {
        {"/data/S123 ARQ4 Crew1 [From 01-02-19 to 03-02-19] [03022019101500].kdf",
         "S123 ARQ4 Crew1 [From 01-02-19 to 03-02-19] [03022019101500]",
         "Downloaded on 03/02/2019 10:15:00 . Date From 01-02-19 to 03-02-19"},
        {"/data/S123 ARQ4 Crew1 [03022019101500].kdf", "S123 ARQ4 Crew1 [03022019101500]",
         "Recorded live on 03/02/2019 10:15:00"},
        {"/data/S123 ARQ4 Crew1.kdf", "S123 ARQ4 Crew1", "Recorded live on "},
        {"/data/live from site [from 01-02-19 to 03-02-19] [03022019101500].kdf",
         "live from site [from 01-02-19 to 03-02-19] [03022019101500]",
         "Downloaded on 03/02/2019 10:15:00 . Date from 01-02-19 to 03-02-19"},
        {"/data/x.y/S1 [0302.kdf", "S1 [0302", "Recorded live on 03/02/ ::"}, // "[" without "]"
        {"/data/From nowhere.kdf", "From nowhere", "Downloaded on  . Date "},  // "From" without brackets
        {"/data/noextension", "noextension", "Recorded live on "},
    };
    for (const Case& c : cases) {
        // The name is the file name less its last extension; the dot in "x.y" is in the folder and
        // changes nothing. A "From" range picks the download form of the title. The last bracket's
        // digits ddMMyyyyhhmmss give the time: "03022019101500" becomes 03/02/2019 10:15:00.
        // Missing digits leave gaps, as in "03/02/ ::".
        const kx::LogFileInfo info = kx::ReadLogFile(c.path);
        EXPECT_EQ(info.Name, c.name);
        EXPECT_EQ(info.Title, c.title);
    }
}

TEST(KmlRead, TargetIsTheDataFileNameInTheKmlSubfolder)
{
    // A "kml" folder is always added below the given folder, even one that already ends in kml. A
    // trailing slash does not double the separator.
    EXPECT_EQ(kx::KmlTargetPath("/out", "S123 ARQ4 Crew1 [From 01-02-19 to 03-02-19] [03022019101500].kdf"),
              "/out/kml/S123 ARQ4 Crew1 [From 01-02-19 to 03-02-19] [03022019101500].kml");
    EXPECT_EQ(kx::KmlTargetPath("/home/u/Documents/Kestrix/kml/", "x.kdf"), "/home/u/Documents/Kestrix/kml/kml/x.kml");
    EXPECT_EQ(kx::KmlTargetPath("/out", "plain"), "/out/kml/plain.kml");
}

// ---- Segments ---------------------------------------------------------------------------------

std::vector<QByteArray> Times(const std::vector<kx::SegmentPoint>& points)
{
    // Lists each segment's points by time text, so tests can compare which records a segment
    // holds.
    std::vector<QByteArray> t;
    for (const auto& p : points) t.push_back(p.TimeText);
    return t;
}

TEST(KmlSegments, OneRecordIsOneLineOfOnePoint)
{
    const auto segs = kx::SplitSurveySegments(Data({Rec{.mode = '3'}.Line()}));
    ASSERT_EQ(segs.size(), 1u);
    // A single record still forms a line. Mode '3' gives red.
    EXPECT_EQ(segs[0].Colour, "#FF0000");
    EXPECT_EQ(segs[0].Points.size(), 1u);
}

TEST(KmlSegments, ModeChangeJoinsTheLinesBreakSeparatesThem)
{
    // Ten metres east is far inside the distance limit, so only the time gap can decide a break.
    const QByteArray lon10 = LonEast(10);
    // Ten seconds and 10 m apart, power then radio: one survey, the radio line starts at the first.
    auto segs = kx::SplitSurveySegments(
        Data({Rec{.mode = '0'}.Line(), Rec{.time = "100010", .mode = '1', .lon = lon10}.Line()}));
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].Colour, "#0000FF");
    EXPECT_EQ(Times(segs[0].Points), (std::vector<QByteArray>{"10:00:00"}));
    EXPECT_EQ(segs[1].Colour, "#00FFFF");
    // With no break the radio segment starts at the power segment's last point, so the drawn lines
    // touch. After a break, as in the next case, each segment holds only its own records.
    EXPECT_EQ(Times(segs[1].Points), (std::vector<QByteArray>{"10:00:00", "10:00:10"}));

    // Two hours apart: two surveys, never joined by a line.
    segs = kx::SplitSurveySegments(
        Data({Rec{.mode = '0'}.Line(), Rec{.time = "120000", .mode = '1', .lon = lon10}.Line()}));
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(Times(segs[0].Points), (std::vector<QByteArray>{"10:00:00"}));
    EXPECT_EQ(Times(segs[1].Points), (std::vector<QByteArray>{"12:00:00"}));
}

TEST(KmlSegments, BreaksAtTheTimeAndDistanceLimits)
{
    // The reference record is 03/02/19 10:00:00 at 51.502 N 0.125 W. The limits tested are 3600 s
    // and about half a kilometre.
    const LogRecord a = Parsed(Rec{}.Line());
    struct Case {
        Rec other;
        bool brk;
    } cases[] = {
        {Rec{.time = "110000"}, false},                           // exactly 3600 s
        {Rec{.time = "110001"}, true},                            // 3601 s
        {Rec{.date = "020219", .time = "230000"}, true},          // earlier by 11 hours
        {Rec{.date = "020219", .time = "235959"}, true},          // across midnight, 10 h 0 min 1 s
        {Rec{.date = "030219", .time = "090000"}, false},         // an hour earlier
        {Rec{.time = "100001", .lon = LonEast(490)}, false},
        {Rec{.time = "100001", .lon = LonEast(510)}, true},
        {Rec{.time = "100001", .lon = LonEast(600)}, true},       // due east, one second apart
        {Rec{.time = "100001", .lat = "5130.38000"}, false},      // 0.26 minutes north: 482 m
        {Rec{.time = "100001", .lat = "5130.40000"}, true},       // 519 m
    };
    for (const Case& c : cases) {
        const LogRecord b = Parsed(c.other.Line());
        EXPECT_EQ(kx::IsSurveyBreak(a, b), c.brk) << c.other.Line().constData();
        // Each case is checked in both orders, so a break must not depend on which record comes
        // first or on the sign of the time difference.
        EXPECT_EQ(kx::IsSurveyBreak(b, a), c.brk) << c.other.Line().constData();
    }
    // 0.5/69.26 degrees of longitude at this latitude should measure half a kilometre within 2 m.
    // This ties the distance formula to the scale that LonEast assumes.
    EXPECT_NEAR(kx::DistanceKm(51.502, -0.125, 51.502, -0.125 + 0.5 / 69.26), 0.5, 0.002);
}

// Record i is stamped 08:00:00 plus i seconds and lies at 51 degrees 10 + 0.0001 × i minutes.
// Record 0 is therefore 5110.00000 N, or 51.1666666666667 degrees, as the coordinates test
// expects.
std::vector<QByteArray> Survey(int n, int warnAt = -1)
{
    std::vector<QByteArray> lines;
    const QTime start(8, 0, 0);
    for (int i = 0; i < n; ++i) {
        const QTime t = start.addSecs(i);
        Rec r{.time = t.toString("hhmmss").toLatin1()};
        // Creeping north by a hundredth of a minute a second: 18.5 m, no break.
        r.lat = "51" + QByteArray::number(i * 0.0001 + 10, 'f', 5).rightJustified(8, '0');
        // Swing '1' gives only that record a warning.
        if (i == warnAt) r.swing = '1';
        lines.push_back(r.Line());
    }
    return lines;
}

TEST(KmlSegments, ThinningKeepsAbout1000PointsAndHalvesGoToEven)
{
    const LogData d = Data(Survey(2000));
    ASSERT_EQ(d.Count(), 2000);
    std::vector<std::uint32_t> points;
    int segments = 0;
    // The callback gets indexes into d.Records and the segment's mode letter. Returning true lets
    // the walk go on.
    kx::ForEachSurveySegment(d.Records, [&](const std::vector<std::uint32_t>& p, char) {
        points = p;
        ++segments;
        return true;
    });
    ASSERT_EQ(segments, 1);
    // Traced for 2000 records: the kept indexes are those with i % 4 equal to 1 or 2, which is
    // 1000 points. The last record, 1999, is added after them, making 1001.
    ASSERT_EQ(points.size(), 1001u);
    // Records 1, 2, 5, 6, 9, 10, ..., 1997, 1998 (counting from 0), then the last one.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 2000; ++i)
        if (i % 4 == 1 || i % 4 == 2) expected.push_back(i);
    expected.push_back(1999);
    EXPECT_EQ(points, expected);

    // 1000 records or fewer: every record is a point.
    for (int n : {1000, 999, 3}) {
        const auto segs = kx::SplitSurveySegments(Data(Survey(n)));
        ASSERT_EQ(segs.size(), 1u);
        // At 1000 records or fewer thinning is off, so the point count equals the record count.
        EXPECT_EQ(int(segs[0].Points.size()), n);
    }

    // A record with warnings is a point even where thinning would pass it over.
    const auto segs = kx::SplitSurveySegments(Data(Survey(2000, 4)));
    // Record 4 has i % 4 == 0 and would be dropped, but its warning keeps it. It sits in time
    // order after records 1 and 2 as point 2, giving 1002 points in all.
    ASSERT_EQ(segs[0].Points.size(), 1002u);
    EXPECT_EQ(segs[0].Points[2].TimeText, "08:00:04");
}

// ---- Point texts ------------------------------------------------------------------------------

TEST(KmlPoints, Texts)
{
    struct Case {
        Rec rec;
        const char* model;
        const char* modeText;
        const char* depthText;
        const char* sondeText;
        const char* alarmText;
    } cases[] = {
        {Rec{.mode = '2', .freq = '4'}, "ARQ2", "Generator CF 33/131kHz", "1.23m", "", "Alarm Off"},
        {Rec{.mode = '2', .freq = '4'}, "ERQ4", "Transmitter CF 33/131kHz", "1.23m", "", "Alarm Off"},
        {Rec{.mode = '2', .freq = '3'}, "BRQ2", "Generator HF 131kHz", "1.23m", "", "Alarm Off"},
        {Rec{.mode = '2', .freq = '7'}, "ARQ2", "Generator ", "1.23m", "", "Alarm Off"},
        {Rec{.mode = '2', .freq = 'A'}, "ARQ2", "Generator ", "1.23m", "", "Alarm Off"},
        {Rec{.mode = '0', .meas = '2', .depth = "045"}, "ARQ4", "Power", "0.45m", "Sonde", "Alarm Off"},
        {Rec{.mode = '1', .meas = '1', .depth = "000"}, "ARQ4", "Radio", "", "", "Alarm Off"},
        {Rec{.mode = '3', .meas = '3', .depth = "045"}, "ARQ4", "All Scan", "Current 45", "", "Alarm Off"},
        {Rec{.mode = '3', .meas = '3', .depth = "009"}, "ARQ4", "All Scan", "Current 0.09", "", "Alarm Off"},
        {Rec{.mode = '9', .meas = '0', .depth = "123"}, "ARQ4", "", "", "", "Alarm Off"},
        {Rec{.alarm = '3', .active = '1'}, "ARQ4", "Power", "1.23m", "", "Alarm Depth:30cm Alarm Sounding"},
        {Rec{.alarm = '2', .active = '0'}, "ARQ4", "Power", "1.23m", "", "Alarm Depth:20cm"},
        {Rec{.alarm = 'T', .active = '1'}, "ARQ4", "Power", "1.23m", "", "Alarm Disabled Alarm Sounding"},
    };
    // The expected texts show mode text built from the mode letter and the model. The ARQ and BRQ
    // models here read "Generator" and ERQ reads "Transmitter". Frequency letters 7 and A give no
    // frequency text. Depth "000" gives no depth. Measure '3' reads the depth as a current, 45 for
    // "045" and 0.09 for "009".
    for (const Case& c : cases) {
        const kx::PointInfo p = kx::MakePointInfo(Parsed(c.rec.Line()), c.model, "SN1");
        EXPECT_EQ(p.ModeText, c.modeText) << c.rec.Line().constData();
        EXPECT_EQ(p.DepthText, c.depthText) << c.rec.Line().constData();
        EXPECT_EQ(p.SondeText, c.sondeText) << c.rec.Line().constData();
        EXPECT_EQ(p.AlarmText, c.alarmText) << c.rec.Line().constData();
    }
}

TEST(KmlPoints, TitleSubtitleAndPoint)
{
    // Under UTC the ISO stamp equals the record's own clock time.
    kxtest::TimeZone utc("UTC");
    const kx::PointInfo p = kx::MakePointInfo(
        Parsed(Rec{.time = "100005", .bars = "15", .gain = "255", .swing = '1', .alarm = '3', .active = '1'}.Line()),
        "ARQ4", "SN000042");
    EXPECT_EQ(p.Title, "10:00:05 Swing! ");
    // The expected figures fit bars out of 30 and gain out of 255. 15 of 30 is 50%, 1 of 30 rounds
    // to 3%, and 128 of 255 rounds to 50%.
    EXPECT_EQ(p.BarsText, "50% bars");
    EXPECT_EQ(p.GainText, "@ 100%");
    // "\xC2\xB0" is the UTF-8 degree sign after the blade and paddle angles.
    EXPECT_EQ(p.Subtitle, "03/02/19 KX-ARQ4-SN000042 Power 50% bars @ 100% 1.23m Swing:1 Blade:+12\xC2\xB0 "
                          "Paddle:-05\xC2\xB0 Alarm Depth:30cm Alarm Sounding");
    EXPECT_EQ(p.IsoDate, "2019-02-03T10:00:05.000Z");
    EXPECT_EQ(p.Point, "-0.125,51.502,0");

    // Bars and gain rounded; a sonde reading; no alarm columns.
    LogRecord noAlarm = Parsed(Rec{.bars = "01", .gain = "128", .meas = '2'}.Line());
    // A NUL in both alarm fields stands for a record read without the alarm columns.
    noAlarm.Alarm = noAlarm.AlarmSounding = '\0';
    const kx::PointInfo q = kx::MakePointInfo(noAlarm, "ARQ4", "SN1");
    EXPECT_EQ(q.BarsText, "3% bars");
    EXPECT_EQ(q.GainText, "@ 50%");
    EXPECT_EQ(q.AlarmText, "");
    // The last two bytes are the final byte of the paddle's degree sign and its space. Nothing
    // follows the paddle angle.
    EXPECT_EQ(q.Subtitle.substr(q.Subtitle.size() - 2), "\xB0 "); // no alarm text
}

TEST(KmlPoints, PointRoundsToFiveDecimalsHalfToEven)
{
    // 0.0000125 degrees east is 0.00075 minutes; 30.00075 minutes: 0.5000125 degrees.
    const LogRecord r = Parsed(Rec{.lat = "5130.00075", .lon = "00000.00075", .ew = 'E'}.Line());
    // 5130.00075 is 51 + 30.00075/60 = 51.5000125 degrees, written with five decimals as 51.50001.
    const kx::PointInfo p = kx::MakePointInfo(r, "ARQ4", "SN1");
    // Binary doubles are not exact halves here; what counts is five decimals and no exponent.
    EXPECT_EQ(p.Point, "0.00001,51.50001,0");
    // 0.0003 minutes S is -0.000005 degrees, and 0.00001 minutes W is about -0.00000017. Both
    // round to zero at five decimals.
    const LogRecord s = Parsed(Rec{.lat = "0000.00030", .ns = 'S', .lon = "00000.00001", .ew = 'W'}.Line());
    // -0.000005 S rounds to even (0), and no "-0" is written.
    EXPECT_EQ(kx::MakePointInfo(s, "ARQ4", "SN1").Point, "0,0,0");
}

// ---- Time stamps ------------------------------------------------------------------------------

TEST(KmlTime, UtcWithTheOffsetInForceAtTheRecordsOwnTime)
{
    // Europe/Berlin is UTC+1 in winter and UTC+2 in summer. On 31 March 2024 clocks jump from
    // 02:00 to 03:00, and on 27 October they fall back from 03:00 to 02:00.
    kxtest::TimeZone berlin("Europe/Berlin");
    struct Case {
        QDateTime local;
        const char* utc;
    } cases[] = {
        {QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0)), "2024-01-15T09:00:00.000Z"},
        {QDateTime(QDate(2024, 7, 1), QTime(10, 0, 0)), "2024-07-01T08:00:00.000Z"},
        {QDateTime(QDate(2024, 3, 31), QTime(1, 59, 59)), "2024-03-31T00:59:59.000Z"},
        {QDateTime(QDate(2024, 3, 31), QTime(2, 30, 0)), "2024-03-31T01:30:00.000Z"}, // in the gap: winter time
        {QDateTime(QDate(2024, 3, 31), QTime(3, 0, 0)), "2024-03-31T01:00:00.000Z"},
        {QDateTime(QDate(2024, 10, 27), QTime(1, 59, 59)), "2024-10-26T23:59:59.000Z"},
        {QDateTime(QDate(2024, 10, 27), QTime(3, 0, 0)), "2024-10-27T02:00:00.000Z"},
        {QDateTime(QDate(2024, 1, 1), QTime(0, 30, 0)), "2023-12-31T23:30:00.000Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(kx::IsoUtcTimestamp(c.local), c.utc) << c.utc;

    // This second object changes TZ while `berlin` still lives. The destructors run in reverse
    // order, restoring Berlin first and then the caller's TZ.
    kxtest::TimeZone plusOne("XXX-1"); // one hour ahead of UTC all year
    EXPECT_EQ(kx::IsoUtcTimestamp(QDateTime(QDate(2019, 2, 3), QTime(10, 0, 0))), "2019-02-03T09:00:00.000Z");
}

TEST(KmlTime, EachRecordOfOneExportGetsItsOwnOffset)
{
    // One export crosses the spring change. Traced: 30 March 23:59:59 at +1 is 22:59:59Z, 01:30 at
    // +1 is 00:30Z, 03:30 at +2 is 01:30Z, and 15 July 12:00 at +2 is 10:00Z. One offset for the
    // whole export would get at least one of these wrong.
    kxtest::TimeZone berlin("Europe/Berlin");
    const QByteArray doc = kx::AssembleKmlDocument(
        Data({Rec{.date = "300324", .time = "235959"}.Line(), Rec{.date = "310324", .time = "013000"}.Line(),
              Rec{.date = "310324", .time = "033000"}.Line(), Rec{.date = "150724", .time = "120000"}.Line()}),
        "n", "t");
    for (const char* when : {"2024-03-30T22:59:59.000Z", "2024-03-31T00:30:00.000Z", "2024-03-31T01:30:00.000Z",
                             "2024-07-15T10:00:00.000Z"})
        EXPECT_TRUE(doc.contains(QByteArray("<when>") + when + "</when>")) << when;
}

// ---- The document ------------------------------------------------------------------------------

TEST(KmlDocument, NoRecordsGivesTheStylesAndNoFolder)
{
    // With no records the document still holds its header and all its styles. The only Folder is
    // the outer one, and nothing follows </kml>.
    const QByteArray doc = kx::AssembleKmlDocument(LogData{}, "name", "title");
    // KML colours run alpha, blue, green, red, so 7FFF0000 is half-transparent blue, matching the
    // #0000FF that power segments get.
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Folder>\r\n"
                               "    <name>name</name>\r\n"
                               "    <description>Kestrix Survey title</description>    \r\n"
                               "    <Style id=\"powerMode\">\r\n        <LineStyle>\r\n"
                               "            <color>7FFF0000</color>\r\n"));
    EXPECT_TRUE(doc.endsWith("    </Style>\r\n    </Folder>\r\n</kml>"));
    EXPECT_EQ(doc.count("<Style id="), 13);
    EXPECT_EQ(doc.count("<Folder>"), 1);
    EXPECT_TRUE(doc.contains("<Style id=\"defaultLine\">\r\n        <LineStyle>\r\n            "
                             "<color>7FFFFFFF</color>\r\n            <width>4</width>\r\n        </LineStyle>\r\n"
                             "        <PolyStyle>\r\n            <color>7F0000FF</color>\r\n"));
    EXPECT_TRUE(doc.contains("<Style id=\"defaultIcon\">\r\n        <IconStyle>\r\n            <Icon>\r\n"
                             "                <href>http://maps.google.com/mapfiles/kml/shapes/open-diamond.png</href>\r\n"
                             "            </Icon>\r\n        </IconStyle>\r\n        <LabelStyle>\r\n"
                             "            <scale>0.5</scale>\r\n        </LabelStyle>\r\n    </Style>"));
}

TEST(KmlDocument, FoldersPlacemarksAndSchemaOrder)
{
    kxtest::TimeZone utc("UTC");
    // Three records, 08:00:00 to 08:00:02, with the one at 08:00:01 warning.
    std::vector<QByteArray> lines = Survey(3, 1);
    const QByteArray doc = kx::AssembleKmlDocument(Data(lines), "n", "t");
    // Warnings first, then lines, then markers.
    const qsizetype w = doc.indexOf("<name>Warnings</name>"), l = doc.indexOf("<name>Lines</name>"),
                    m = doc.indexOf("<name>Markers</name>");
    ASSERT_GT(w, 0);
    EXPECT_LT(w, l);
    EXPECT_LT(l, m);
    EXPECT_TRUE(doc.contains("<Folder>\r\n    <name>Warnings</name>    \r\n    <Placemark>\r\n"));
    EXPECT_TRUE(doc.contains("    </Placemark>\r\n</Folder>\r\n<Folder>\r\n    <name>Lines</name>    \r\n"));
    EXPECT_TRUE(doc.endsWith("    </Placemark>\r\n</Folder>\r\n</Folder>\r\n</kml>"));
    // A line placemark is named by its first and last record. Its coordinates are longitude,
    // latitude and altitude 1, written with full precision, unlike the five decimals of a point.
    EXPECT_TRUE(doc.contains("        <name>03/02/19 08:00:00 to 03/02/19 08:00:02</name>\r\n"
                             "        <description>Power mode</description>\r\n"
                             "        <styleUrl>#powerMode</styleUrl>\r\n        <LineString>\r\n"
                             "            <extrude>1</extrude>\r\n            <tessellate>1</tessellate>\r\n"
                             "            <altitudeMode>relativeToGround</altitudeMode>\r\n"
                             "            <coordinates>\r\n-0.125,51.1666666666667,1\r\n"));
    // The warning placemark: caution icon, title with the warning; elements in schema order.
    EXPECT_TRUE(doc.contains("<name>08:00:01 Swing! </name>"));
    // Children must follow the KML schema order, TimeStamp included, which the text search alone
    // would not prove.
    EXPECT_EQ(PlacemarkChildren(doc, "08:00:01 Swing! "),
              (QStringList{"name", "description", "TimeStamp", "styleUrl", "Point"}));
    EXPECT_EQ(PlacemarkChildren(doc, "03/02/19 08:00:00 to 03/02/19 08:00:02"),
              (QStringList{"name", "description", "styleUrl", "LineString"}));
    // Exactly one placemark uses the caution icon, the single warning. The survey's start and end
    // markers use the two orange circles.
    EXPECT_EQ(doc.count("#cautionIcon"), 1);
    EXPECT_EQ(doc.count("<styleUrl>#orangeCircle</styleUrl>"), 2);
}

TEST(KmlDocument, MarkersOfSurveys)
{
    const QByteArray lon10 = LonEast(10);
    struct Case {
        std::vector<QByteArray> lines;
        // `points` counts every <Point>, that is, two markers per survey and no warning
        // placemarks.
        int orange, purple, points;
    } cases[] = {
        {{Rec{}.Line()}, 2, 0, 2}, // a single record: two identical markers
        {{Rec{.mode = '0'}.Line(), Rec{.time = "100010", .mode = '1', .lon = lon10}.Line()}, 2, 0, 2},
        {{Rec{.mode = '0'}.Line(), Rec{.time = "120000", .mode = '1', .lon = lon10}.Line()}, 2, 2, 4},
        {{Rec{.selfTest = 'F'}.Line()}, 2, 0, 2}, // a start with warnings keeps its circle
    };
    for (const Case& c : cases) {
        const QByteArray doc = kx::AssembleKmlDocument(Data(c.lines), "n", "t");
        EXPECT_EQ(doc.count("<styleUrl>#orangeCircle</styleUrl>"), c.orange);
        EXPECT_EQ(doc.count("<styleUrl>#purpleCircle</styleUrl>"), c.purple);
        EXPECT_EQ(doc.count("<Point>"), c.points);
        // No case makes a Warnings folder, not even the failed self test: as the start of its own
        // survey that record is drawn as the survey's circle.
        EXPECT_FALSE(doc.contains("<name>Warnings</name>"));
    }
    // Survey circles go round five colours.
    std::vector<QByteArray> six;
    // Records at 10:00, 12:00 and so on to 20:00, two hours apart, each form a survey of their
    // own. That gives six surveys and 12 circles.
    for (int h = 0; h < 12; h += 2) six.push_back(Rec{.time = QByteArray::number(10 + h) + "0000"}.Line());
    const QByteArray doc = kx::AssembleKmlDocument(Data(six), "n", "t");
    // The five colours run orange, purple, pink, blue, yellow, then orange again for the sixth
    // survey. Orange therefore appears four times and the rest twice each.
    EXPECT_EQ(doc.count("#orangeCircle</styleUrl>"), 4);
    for (const char* icon : {"#purpleCircle<", "#pinkCircle<", "#blueCircle<", "#yellowCircle<"})
        EXPECT_EQ(doc.count(icon), 2) << icon;
}

TEST(KmlDocument, OutsideTextIsEscapedCompletely)
{
    // Control characters U+0001, U+001F, U+007F and U+0085 are dropped, leaving two spaces around
    // them. é is kept as UTF-8, and all five XML entities are written, ">" included.
    const QString hostile = QString::fromUtf8("A&B <x> \"q\" 'a' ]]> [Title] [Data] \x01\x1f\x7f\xc2\x85 \xc3\xa9");
    // User, model and serial come from the identity line. The model "ARQ4&<" and serial S"N'1>
    // must be escaped where the subtitle joins them as KX-model-serial.
    LogData d = Data({Rec{}.Line()}, "user,ARQ4&<,S\"N'1>");
    const QByteArray doc = kx::AssembleKmlDocument(d, hostile, hostile);
    const QByteArray escaped = "A&amp;B &lt;x&gt; &quot;q&quot; &apos;a&apos; ]]&gt; [Title] [Data]  \xc3\xa9";
    EXPECT_TRUE(doc.contains("<name>" + escaped + "</name>"));
    EXPECT_TRUE(doc.contains("<description>Kestrix Survey " + escaped + "</description>"));
    EXPECT_TRUE(doc.contains("KX-ARQ4&amp;&lt;-S&quot;N&apos;1&gt; "));
    // The document reads back as XML with the texts intact (less the control characters).
    QXmlStreamReader x(doc);
    QStringList names;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("name")) names << x.readElementText();
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    ASSERT_FALSE(names.isEmpty());
    // The first <name> in the document is the export's own name, so it must read back to the
    // hostile text less its control characters.
    EXPECT_EQ(names[0], QString::fromUtf8("A&B <x> \"q\" 'a' ]]> [Title] [Data]  \xc3\xa9"));
}

TEST(KmlDocument, EscapingDropsLoneSurrogatesAndNonCharacters)
{
    // A high surrogate followed by a letter, a lone low surrogate and the non-character U+FFFE are
    // all dropped. The valid pair for U+1F600 becomes four UTF-8 bytes.
    QString s = "a";
    s += QChar(0xD800);
    s += "b";
    s += QChar(0xDC00);
    s += QChar(0xFFFE);
    s += QString::fromUcs4(U"\U0001F600");
    EXPECT_EQ(kx::XmlEscaped(s), "ab\xF0\x9F\x98\x80");
}

// ---- Whole exports through the file -----------------------------------------------------------

class KmlFile : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, removed with the fixture.
    QTemporaryDir dir;
    QString Write(const QString& name, const QByteArray& bytes)
    {
        // A failed write is recorded as a test failure, but the path is still returned so the test
        // goes on.
        const QString p = dir.filePath(name);
        EXPECT_TRUE(kxtest::WriteAll(p, bytes));
        return p;
    }
};

TEST_F(KmlFile, ExportWritesTheDocumentThatToolsRead)
{
    // 2500 records, with a warning at record 7. The "&" in the file name must reach the document's
    // name escaped.
    const QString data = Write("S123 ARQ4 Crew1 & Co [From 01-02-19 to 03-02-19] [03022019101500].kdf",
                               DataFile("Crew <1>,ARQ4,SN000042", Survey(2500, 7)));
    const QString target = kx::KmlTargetPath(dir.path(), QFileInfo(data).fileName());
    const kx::ExportOutcome o = kx::LogFileToKmlFile(data, target);
    ASSERT_TRUE(o.ok) << o.error.toStdString();
    // `written` counts every record with a position, whatever thinning does to the lines.
    EXPECT_EQ(o.written, 2500);
    EXPECT_EQ(o.skipped, 0);
    const QByteArray doc = kxtest::ReadAll(target);
    EXPECT_TRUE(doc.contains("<name>S123 ARQ4 Crew1 &amp; Co [From 01-02-19 to 03-02-19] [03022019101500]</name>"));
    EXPECT_TRUE(doc.contains("Kestrix Survey Downloaded on 03/02/2019 10:15:00 . Date From 01-02-19 to 03-02-19<"));
    EXPECT_EQ(doc.count("<Point>"), 2500);
    // gpsbabel reads each point placemark as one waypoint, so its count must agree with the
    // <Point> count.
    CheckWithTools(target, 2500);
}

TEST_F(KmlFile, SkippedLinesAreCountedAndEveryDocumentIsWellFormed)
{
    // Two valid records, then 31 February, longitude 181 and a comment line, which are the three
    // skipped.
    const QString data = Write("x.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line(), Rec{.date = "310219"}.Line(),
                                                                    Rec{.lon = "18100.00000"}.Line(), "//cut",
                                                                    Rec{}.At("100002").Line()}));
    const QString target = dir.filePath("kml/x.kml");
    const kx::ExportOutcome o = kx::LogFileToKmlFile(data, target);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.written, 2);
    EXPECT_EQ(o.skipped, 3);
    CheckWithTools(target, 2);

    // No record with a position: still a document, with no folder and no point.
    const QString empty = Write("e.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line().left(40)}));
    const kx::ExportOutcome e = kx::LogFileToKmlFile(empty, dir.filePath("kml/e.kml"));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.written, 0);
    CheckWithTools(dir.filePath("kml/e.kml"), 0);
}

TEST_F(KmlFile, AFailedOrCancelledWriteLeavesTheEarlierFile)
{
    const QString target = dir.filePath("kml/x.kml");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kml")));
    ASSERT_TRUE(kxtest::WriteAll(target, "earlier"));
    // The writer returns false after half a document has been flushed. The earlier file must still
    // hold "earlier", so the output cannot go straight into the target.
    const QString error = kx::SaveKmlFile(target, [](kx::KmlSink& out) {
        out << "<?xml half a document";
        out.Flush();
        return false;
    });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(kxtest::ReadAll(target), "earlier");

    // Cancelled part way through a long export: the earlier file stays.
    const QString data = Write("x.kdf", DataFile("Crew1,ARQ4,SN1", Survey(80000)));
    int calls = 0;
    // The first progress call returns true and the second returns false, which cancels the export
    // part way through.
    const kx::ExportOutcome o = kx::LogFileToKmlFile(data, target, [&](int) { return ++calls < 2; });
    EXPECT_TRUE(o.cancelled);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(kxtest::ReadAll(target), "earlier");
    // The cancelled export must leave no temporary file beside the target.
    EXPECT_EQ(QDir(dir.filePath("kml")).entryList(QDir::Files), QStringList{"x.kml"}); // no temporary left

    // A folder that cannot be made: a reason, no file.
    Write("blocker", "a file where a folder should be");
    const kx::ExportOutcome f = kx::LogFileToKmlFile(data, dir.filePath("blocker/kml/x.kml"));
    EXPECT_FALSE(f.ok);
    EXPECT_FALSE(f.error.isEmpty());

    // A data file that cannot be read.
    const kx::ExportOutcome g = kx::LogFileToKmlFile(dir.filePath("missing.kdf"), target);
    EXPECT_FALSE(g.ok);
    // The error names the data file, and the earlier target is untouched.
    EXPECT_TRUE(g.error.contains("missing.kdf"));
    EXPECT_EQ(kxtest::ReadAll(target), "earlier");
}

TEST_F(KmlFile, SameBytesUnderADecimalCommaLocale)
{
    // The same file is exported once under the default locale and once under German.
    const QString data = Write("x [03022019101500].kdf", DataFile("Crew1,ARQ4,SN1", Survey(1500, 3)));
    ASSERT_TRUE(kx::LogFileToKmlFile(data, dir.filePath("a.kml")).ok);
    {
        kxtest::DecimalCommaLocale german;
        if (!german.ok()) {
            if (kxtest::InCi()) FAIL() << "de_DE.UTF-8 missing (CI=true)";
            // GTEST_SKIP returns from the test, and `german` then restores the previous locales as
            // it goes out of scope.
            GTEST_SKIP() << "de_DE.UTF-8 not installed";
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        // This proves the C library really writes commas, so equal output below shows the
        // exporter's numbers do not follow the locale.
        ASSERT_STREQ(buf, "0,5");
        ASSERT_TRUE(kx::LogFileToKmlFile(data, dir.filePath("b.kml")).ok);
    }
    const QByteArray a = kxtest::ReadAll(dir.filePath("a.kml"));
    // The file must be large enough that the comparison covers many written numbers.
    EXPECT_GT(a.size(), 100000);
    EXPECT_EQ(a, kxtest::ReadAll(dir.filePath("b.kml")));
}

} // namespace
