// One rule for a usable position in the CSV, the KML and the map: the same latitude and longitude
// parts through all three. A part that is no position leaves the CSV's column empty (the row and
// its letters stay) and the record's point out of the KML (counted as passed over) and the map.
#include "ExportTestSupport.h"

#include "export/CsvExport.h"
#include "export/KmlRecords.h"
#include "export/MapScript.h"
#include "export/SurveyFinder.h"

#include <QStringList>

using kxtest::DataFile;
using kxtest::Rec;

namespace {

struct PartCase {
    const char* part; // the latitude's 10 or the longitude's 11 characters
    char letter;
    bool longitude;
    const char* csv; // the Lat or Long field; empty when the part is no position
    double degrees;  // signed, when it is one
};

// The other part of each record is a good one: 51°30.12000' N or 000°07.50000' W.
Rec RecordWith(const PartCase& c)
{
    Rec r;
    if (c.longitude) {
        r.lon = c.part;
        r.ew = c.letter;
    } else {
        r.lat = c.part;
        r.ns = c.letter;
    }
    return r;
}

const PartCase kCases[] = {
    // No positions: minutes of 60 or more, beyond 90 or 180 degrees, characters out of place.
    {"2565.12400", 'N', false, "", 0},
    {"5160.00000", 'N', false, "", 0},
    {"9030.00000", 'N', false, "", 0},
    {"9000.00001", 'N', false, "", 0},
    {"51A0.12000", 'N', false, "", 0},
    {"5130.1.000", 'N', false, "", 0},
    {"18100.00000", 'E', true, "", 0},
    {"18000.00001", 'W', true, "", 0},
    {"00075.00000", 'W', true, "", 0},
    {"0X007.50000", 'W', true, "", 0},
    // Positions, their fields as before.
    {"5130.12000", 'N', false, "51.502", 51.502},
    {"5130.12000", 'S', false, "51.502", -51.502},
    {"9000.00000", 'N', false, "90", 90},
    {"9000.00000", 'S', false, "90", -90},
    {"8959.99999", 'N', false, "89.999999833333333", 89 + 59.99999 / 60},
    {"0000.00000", 'N', false, "000", 0},
    {"513.012000", 'N', false, "51.0502", 51 + 3.012 / 60}, // the point elsewhere: still digits
    {"18000.00000", 'E', true, "180", 180},
    {"18000.00000", 'W', true, "180", -180},
    {"17959.99999", 'W', true, "179.999999833333333", -(179 + 59.99999 / 60)},
    {"00133.20000", 'E', true, "001.553333333333333", 1 + 33.2 / 60},
    {"00000.00000", 'E', true, "00", 0},
};

QByteArray Label(const PartCase& c) { return QByteArray(c.part) + c.letter; }

} // namespace

TEST(UsablePosition, CsvLeavesTheColumnEmptyAndKeepsTheRow)
{
    for (const PartCase& c : kCases) {
        QByteArray row;
        ASSERT_TRUE(kx::MakeCsvRow(RecordWith(c).Line(), false, row)) << Label(c).constData();
        // Lat, N/S, Long, E/W, Alarm Zone Depth, Alarm Zone Active.
        const QByteArray want = c.longitude ? "51.502,N," + QByteArray(c.csv) + "," + c.letter + ",0,0\r\n"
                                            : QByteArray(c.csv) + "," + c.letter + ",0.125,W,0,0\r\n";
        EXPECT_TRUE(row.endsWith(",P," + want)) << Label(c).constData() << ": " << row.constData();
        EXPECT_EQ(row.count(','), 20) << row.constData();
    }
}

TEST(UsablePosition, KmlLeavesThePointOutAndCountsIt)
{
    for (const PartCase& c : kCases) {
        const QByteArray line = RecordWith(c).Line();
        const bool usable = *c.csv != '\0';
        kx::LogRecord r;
        const kx::LogLine kind = kx::ParseLogLine(line, r);
        EXPECT_EQ(kind, usable ? kx::LogLine::Position : kx::LogLine::Invalid) << Label(c).constData();
        if (kind == kx::LogLine::Position) {
            EXPECT_DOUBLE_EQ(c.longitude ? r.Lon : r.Lat, c.degrees) << Label(c).constData();
            EXPECT_DOUBLE_EQ(c.longitude ? r.Lat : r.Lon, c.longitude ? 51.502 : -0.125) << Label(c).constData();
        }
        bool valid = !usable;
        kx::PositionToDegrees(c.part, c.letter, &valid);
        EXPECT_EQ(valid, usable) << Label(c).constData();
        // Between two good records: the point is in, or out and counted.
        const kx::LogData d = kx::ParseLogText(DataFile("Crew1,ARQ4,SN000042", {Rec{}.Line(), line, Rec{}.At("100002").Line()}));
        EXPECT_EQ(d.Count(), usable ? 3 : 2) << Label(c).constData();
        EXPECT_EQ(d.Skipped, usable ? 0 : 1) << Label(c).constData();
    }
}

TEST(UsablePosition, MapLeavesThePointOut)
{
    for (const PartCase& c : kCases) {
        const QByteArray line = RecordWith(c).Line();
        const bool usable = *c.csv != '\0';
        kx::PositionRecord p;
        EXPECT_EQ(kx::ParsePositionRecord(line, p), usable) << Label(c).constData();
        const auto index = kx::SurveyIndex::FromLines({"Crew1,ARQ4,SN000042", QString::fromLatin1(line)});
        const std::vector<kx::PositionRecord> points = index->DayRecords(QDate(2019, 2, 3));
        ASSERT_EQ(points.size(), usable ? 1u : 0u) << Label(c).constData();
        const QByteArray script = kx::MakeMapScript("//--center--\n//--points--\n", points);
        if (!usable) {
            EXPECT_EQ(script, "center: null, \r\n") << Label(c).constData();
            continue;
        }
        EXPECT_DOUBLE_EQ(c.longitude ? points[0].lon : points[0].lat, c.degrees) << Label(c).constData();
        const QByteArray at = "{lat: " + kx::MapNumber(points[0].lat) + ", lng: " + kx::MapNumber(points[0].lon) + "}";
        EXPECT_EQ(script, "center: " + at + ", \r\n" + at + "\r\n") << Label(c).constData();
    }
}
