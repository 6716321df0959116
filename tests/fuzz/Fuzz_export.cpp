// A data file of any bytes through the exports: the block line reader (blocks of a size the first
// byte picks) gives the same lines as the in-memory one; every CSV row has the header's fields and
// its line end; KML positions lie on the globe and the document is well-formed XML; the survey
// finder's surveys hold their points, and the map script carries every point of a survey. Dates,
// times and positions are held against the plain reading of PlainReading.h, which also says which
// parts are positions at all: the others leave the CSV's field empty and the record out of the KML
// and the map.
#include "FuzzCheck.h"
#include "PlainReading.h"
#include "datafile/DataFileReader.h"
#include "export/CsvExport.h"
#include "export/CsvKmlRecord.h"
#include "export/KmlRecords.h"
#include "export/KmlWriter.h"
#include "records/LineTest.h"
#include "export/MapScript.h"
#include "export/SurveyFinder.h"

#include <QBuffer>
#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

// The fields of one CSV row (RFC 4180, the row's CR LF taken off first).
std::vector<std::string> CsvFields(const std::string& row)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            KX_FUZZ_CHECK(c != '\r' && c != '\n');
            fields.back() += c;
        }
    }
    KX_FUZZ_CHECK(!quoted);
    return fields;
}

std::uint32_t DayKey(const QDate& d) { return std::uint32_t((d.year() % 100) * 10000 + d.month() * 100 + d.day()); }

// The place of a header field in every row.
std::size_t FieldIndex(const char* name)
{
    const std::vector<std::string> header = CsvFields(kCsvHeader);
    const auto it = std::find(header.begin(), header.end(), name);
    KX_FUZZ_CHECK(it != header.end());
    return std::size_t(it - header.begin());
}

// A CSV degrees field read back as a number.
double FieldNumber(const std::string& field)
{
    double v = -1;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    KX_FUZZ_CHECK(r.ec == std::errc() && r.ptr == field.data() + field.size());
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const qsizetype blockSize = 1 + data[0] % 64;
    const bool generator = data[0] & 0x80;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    // The lines as the in-memory reader gives them, and as the block reader does.
    std::vector<QByteArray> lines;
    MemoryLineReader memory(bytes);
    qsizetype off = 0, len = 0;
    while (memory.ReadLine(off, len)) lines.push_back(bytes.sliced(off, len));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BlockLines blocks(buffer, blockSize);
    QByteArrayView line;
    std::size_t n = 0;
    while (blocks.Next(line)) {
        KX_FUZZ_CHECK(n < lines.size() && line == lines[n]);
        ++n;
    }
    KX_FUZZ_CHECK(n == lines.size());

    const std::size_t headerFields = CsvFields(kCsvHeader).size();
    static const std::size_t dateField = FieldIndex("Date"), timeField = FieldIndex("Time"),
                             latField = FieldIndex("Lat"), nsField = FieldIndex("N/SIndicator"),
                             lonField = FieldIndex("Long"), ewField = FieldIndex("E/W Indicator");
    QStringList texts;
    for (const QByteArray& l : lines) {
        texts << QString::fromLatin1(l);
        // CSV: a row with every field, or nothing.
        std::string out = "x";
        char mode = 0;
        const bool ok = AppendCsvRow(l, generator, out, mode);
        QByteArray row;
        KX_FUZZ_CHECK(MakeCsvRow(l, generator, row) == ok);
        // Every record line gets its row, whatever its date, time or position hold.
        KX_FUZZ_CHECK(ok == kx::records::IsLocatorRecordLine(l));
        KX_FUZZ_CHECK(ok == plain::LocatorLine(l));
        if (!ok) {
            KX_FUZZ_CHECK(out == "x");
            continue;
        }
        KX_FUZZ_CHECK(out.size() >= 3 && out.compare(out.size() - 2, 2, "\r\n") == 0);
        KX_FUZZ_CHECK(out.substr(1) == row.toStdString() || out.substr(1) == row.toStdString() + "\r\n");
        const std::vector<std::string> fields = CsvFields(out.substr(1, out.size() - 3));
        KX_FUZZ_CHECK(fields.size() == headerFields);
        const std::string cols = l.toStdString();
        KX_FUZZ_CHECK(fields[dateField] == cols.substr(0, 2) + "/" + cols.substr(2, 2) + "/" + cols.substr(4, 2));
        KX_FUZZ_CHECK(fields[timeField] == cols.substr(6, 2) + ":" + cols.substr(8, 2) + ":" + cols.substr(10, 2));
        if (l.size() > 48) {
            // A part that is no position leaves its field empty; the letters are as stored.
            const plain::LoosePart lat = plain::ReadLoosePart(l, 32, 10, 2, 90);
            const plain::LoosePart lon = plain::ReadLoosePart(l, 43, 11, 3, 180);
            KX_FUZZ_CHECK(fields[latField].empty() != lat.usable);
            KX_FUZZ_CHECK(fields[lonField].empty() != lon.usable);
            if (lat.usable) KX_FUZZ_CHECK(plain::Near(FieldNumber(fields[latField]), lat.Magnitude()));
            if (lon.usable) KX_FUZZ_CHECK(plain::Near(FieldNumber(fields[lonField]), lon.Magnitude()));
            KX_FUZZ_CHECK(fields[nsField] == cols.substr(42, 1));
            KX_FUZZ_CHECK(fields[ewField] == (cols.size() > 54 ? cols.substr(54, 1) : std::string()));
        }
    }

    // KML: records with positions on the globe, one survey point per position the finder knows.
    for (const QByteArray& l : lines) {
        LogRecord rec;
        const LogLine kind = ParseLogLine(l, rec);
        const plain::When when = plain::ReadWhen(l);
        const plain::Position at = plain::ReadPosition(l);
        const bool sound = plain::LocatorLine(l) && when.stamp >= 0;
        if (plain::LocatorLine(l) && when.stamp < 0) KX_FUZZ_CHECK(kind == LogLine::Invalid);
        // The KML reads each part of a full record as its letter says ("N" or "S": a latitude);
        // a part that is no position makes the line one passed over, 0, 0 one without a position,
        // and letters out of their places (a shifted line) one passed over.
        const auto byLetter = [&l](qsizetype from, qsizetype width, char letter) {
            const bool latitude = letter == 'N' || letter == 'S';
            return plain::ReadLoosePart(l, from, width, latitude ? 2 : 3, latitude ? 90 : 180);
        };
        LogLine want = LogLine::Invalid;
        plain::LoosePart kmlLat, kmlLon;
        if (sound && l.size() < 57) {
            want = LogLine::NoPosition;
        } else if (sound) {
            kmlLat = byLetter(32, 10, l[42]);
            kmlLon = byLetter(43, 11, l[54]);
            const bool inPlace = (l[42] == 'N' || l[42] == 'S') && (l[54] == 'E' || l[54] == 'W');
            if (kmlLat.usable && kmlLon.usable)
                want = kmlLat.Zero() && kmlLon.Zero() ? LogLine::NoPosition : inPlace ? LogLine::Position : LogLine::Invalid;
        }
        KX_FUZZ_CHECK(kind == want);
        if (kind == LogLine::Position) {
            KX_FUZZ_CHECK(plain::Near(rec.Lat, l[42] == 'S' ? -kmlLat.Magnitude() : kmlLat.Magnitude()));
            KX_FUZZ_CHECK(plain::Near(rec.Lon, l[54] == 'W' ? -kmlLon.Magnitude() : kmlLon.Magnitude()));
            KX_FUZZ_CHECK(std::abs(rec.Lat) <= 90 && std::abs(rec.Lon) <= 180 && rec.Stamp >= 0);
            // The date and time as the columns give them; south and west negative.
            KX_FUZZ_CHECK(sound && rec.Stamp == when.stamp);
            KX_FUZZ_CHECK(rec.DateText() == l.first(2) + "/" + l.sliced(2, 2) + "/" + l.sliced(4, 2));
            KX_FUZZ_CHECK(rec.Lat == 0 || (rec.Lat < 0) == (l[42] == 'S'));
            KX_FUZZ_CHECK(rec.Lon == 0 || (rec.Lon < 0) == (l[54] == 'W'));
            if (at.Full()) KX_FUZZ_CHECK(plain::Near(rec.Lat, at.Lat()) && plain::Near(rec.Lon, at.Lon()));
        }
        // A full record with a position written in full, in range and not 0, 0 is one.
        if (sound && l.size() >= 57 && at.Full() && at.InRange() && !(at.lat.Zero() && at.lon.Zero()))
            KX_FUZZ_CHECK(kind == LogLine::Position);
        // The survey finder: the whole field, "N" or "S" and "E" or "W" in their places, other
        // than the no-fix field, both parts positions by the same rule as the exports'.
        const plain::LoosePart mapLat = plain::ReadLoosePart(l, 32, 10, 2, 90);
        const plain::LoosePart mapLon = plain::ReadLoosePart(l, 43, 11, 3, 180);
        const bool surveyPoint = sound && l.size() >= 55 && (l[42] == 'N' || l[42] == 'S') &&
                                 (l[54] == 'E' || l[54] == 'W') && mapLat.usable && mapLon.usable &&
                                 l.sliced(32, 23) != QByteArrayView("0000.00000N00000.00000E");
        PositionRecord pos;
        KX_FUZZ_CHECK(ParsePositionRecord(l, pos) == surveyPoint);
        if (surveyPoint) {
            KX_FUZZ_CHECK(pos.day == std::uint32_t((when.year % 100) * 10000 + when.month * 100 + when.day));
            KX_FUZZ_CHECK(int(pos.time) == when.second);
            KX_FUZZ_CHECK(plain::Near(pos.lat, l[42] == 'S' ? -mapLat.Magnitude() : mapLat.Magnitude()));
            KX_FUZZ_CHECK(plain::Near(pos.lon, l[54] == 'W' ? -mapLon.Magnitude() : mapLon.Magnitude()));
            if (at.Full()) KX_FUZZ_CHECK(plain::Near(pos.lat, at.Lat()) && plain::Near(pos.lon, at.Lon()));
            KX_FUZZ_CHECK(std::abs(pos.lat) <= 90 && std::abs(pos.lon) <= 180 && pos.time < 86400);
            // The KML reads a position only from a record of all 57 columns, and takes 0, 0 (with
            // any letters) for no position, where the survey finder takes only the field the
            // device writes without a fix.
            const bool zero = pos.lat == 0 && pos.lon == 0;
            KX_FUZZ_CHECK((kind == LogLine::Position) == (l.size() >= 57 && !zero));
            if (kind == LogLine::Position)
                KX_FUZZ_CHECK(std::abs(pos.lat - rec.Lat) < 1e-9 && std::abs(pos.lon - rec.Lon) < 1e-9);
        }
    }
    const LogData log = ParseLogText(bytes);
    const QByteArray kml = AssembleKmlDocument(log, QStringLiteral("fuzz"), QStringLiteral("Downloaded on fuzz"));
    QXmlStreamReader xml(kml);
    while (!xml.atEnd()) xml.readNext();
    KX_FUZZ_CHECK(!xml.hasError());

    // Surveys of every day, and the map script of each survey.
    const auto index = SurveyIndex::FromLines(texts);
    const QByteArray mapTemplate("var a = 1;\r\n//--center--\r\n//--points--\r\nvar b = 2;\r\n");
    std::size_t dayRecords = 0;
    for (const QDate& day : index->Days()) {
        const std::vector<PositionRecord> records = index->DayRecords(day);
        KX_FUZZ_CHECK(!records.empty());
        dayRecords += records.size();
        for (const PositionRecord& r : records) KX_FUZZ_CHECK(r.day == DayKey(day));
        // The rule: a gap of more than 60 seconds after a record ends its survey there; the last
        // survey ends at the last record. A clock set back inside a run makes a survey that ends
        // before it starts; its points are still its records, first to last.
        std::vector<Survey> want{{int(records.front().time), 0, 0, 0}};
        for (std::size_t i = 1; i < records.size(); ++i) {
            if (std::int64_t(records[i].time) - std::int64_t(records[i - 1].time) > 60) {
                want.back().end = int(records[i - 1].time);
                want.back().last = i - 1;
                want.push_back({int(records[i].time), 0, i, 0});
            }
        }
        want.back().end = int(records.back().time);
        want.back().last = records.size() - 1;
        const SurveyList list = FindSurveys(*index, day);
        KX_FUZZ_CHECK(!list.empty && list.surveys.size() == want.size());
        std::size_t drawn = 0;
        for (std::size_t k = 0; k < want.size(); ++k) {
            const Survey& s = list.surveys[k];
            KX_FUZZ_CHECK(s.start == want[k].start && s.end == want[k].end && s.end < 86400);
            const std::vector<PositionRecord> points = SurveyPoints(*index, day, s);
            KX_FUZZ_CHECK(points.size() == want[k].last - want[k].first + 1);
            for (std::size_t i = 0; i < points.size(); ++i) {
                const PositionRecord& p = points[i];
                const PositionRecord& r = records[want[k].first + i];
                KX_FUZZ_CHECK(p.time == r.time && p.lat == r.lat && p.lon == r.lon);
            }
            drawn += points.size();
            const QByteArray script = MakeMapScript(mapTemplate, points);
            KX_FUZZ_CHECK(script.startsWith("var a = 1;\r\n") && script.endsWith("var b = 2;\r\n"));
            KX_FUZZ_CHECK(std::size_t(script.count("{lat: ")) == points.size() + (points.empty() ? 0 : 1));
            for (const PositionRecord& p : points) {
                for (const double v : {p.lat, p.lon}) {
                    const QByteArray t = MapNumber(v);
                    double back = 0;
                    KX_FUZZ_CHECK(t.contains('.') && !t.contains(','));
                    const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
                    // Six decimals, a half away from zero: off by at most half a millionth (an
                    // exact half such as 7.54221 / 60 = 0.1257035 lands on it, give or take the
                    // binary representation).
                    KX_FUZZ_CHECK(r.ec == std::errc() && std::abs(back - v) <= 5e-7 + 1e-12);
                }
            }
        }
        KX_FUZZ_CHECK(drawn == records.size()); // every record of the day in exactly one survey
    }
    KX_FUZZ_CHECK(dayRecords == index->Count());
    if (index->Empty()) KX_FUZZ_CHECK(index->Days().empty() && index->FirstDate().isNull());
    return 0;
}
