/*
 * Reads a locator data file into compact position records, splits them into survey lines and
 * writes them as a KML document. ParseLogStream takes the identity line and then turns each text
 * line into a LogRecord through ParseLogLine, which reads fixed columns. IsSurveyBreak and
 * VisitSegments split the records by survey and by mode, and keep about a thousand points in total
 * across the lines. FillPointInfo builds each point placemark's texts, with UtcOffsets caching the
 * local offset per minute. AssembleKmlDocument streams the document through a KmlSink, and
 * LogFileToKmlFile reads the whole file before saving, because survey ends look at the next
 * record.
 */
#include "export/LogToKml.h"

#include "core/NumberFormat.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "export/CsvKmlRecord.h"
#include "export/KmlText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cmath>

namespace kx {

namespace {

// ---------------------------------------------------------------------------------------------
// Fixed texts

constexpr const char* kCrLf = "\r\n";

// One line style: id is referenced as "#id", and line and fill are the KML colour texts of its
// LineStyle and PolyStyle.
struct LineStyle {
    const char* id;
    const char* line;
    const char* fill;
};
// The first four ids are exactly what LineStyleForColour returns for the mode colours, and
// defaultLine is its fallback.
constexpr LineStyle kLineStyles[] = {
    {"powerMode", "7FFF0000", "7FFF0000"}, {"radioMode", "7FFFFF00", "7FFFFF00"},
    {"genMode", "7F00FF00", "7F00FF00"},   {"allMode", "7F0000FF", "7F0000FF"},
    {"defaultLine", "7FFFFFFF", "7F0000FF"},
};

// One icon style; its href is kIconHost followed by path.
struct IconStyle {
    const char* id;
    const char* path;
};
constexpr const char* kIconHost = "http://maps.google.com";
// Every icon name the placemark writers use must be listed here: the five survey circles,
// defaultIcon and cautionIcon.
constexpr IconStyle kIconStyles[] = {
    {"orangeCircle", "/mapfiles/kml/paddle/orange-circle.png"},
    {"purpleCircle", "/mapfiles/kml/paddle/purple-circle.png"},
    {"pinkCircle", "/mapfiles/kml/paddle/pink-circle.png"},
    {"blueCircle", "/mapfiles/kml/paddle/blu-circle.png"},
    {"yellowCircle", "/mapfiles/kml/paddle/ylw-circle.png"},
    {"defaultIcon", "/mapfiles/kml/shapes/open-diamond.png"},
    {"cautionIcon", "/mapfiles/kml/shapes/caution.png"},
    {"waypointIcon", "/mapfiles/kml/paddle/wht-blank.png"},
};
// Taken in turn by survey number modulo 5, so the sixth survey again gets orangeCircle.
constexpr const char* kSurveyIcons[] = {"orangeCircle", "purpleCircle", "pinkCircle", "blueCircle", "yellowCircle"};

// Each Style starts with a line break and ends without one. Every writer here keeps that rule, so
// the next item opens its own line.
void WriteStyles(KmlSink& out)
{
    for (const LineStyle& s : kLineStyles) {
        out << kCrLf;
        out.Indent(4) << "<Style id=\"" << s.id << "\">" << kCrLf;
        out.Indent(8) << "<LineStyle>" << kCrLf;
        out.Indent(12) << "<color>" << s.line << "</color>" << kCrLf;
        out.Indent(12) << "<width>4</width>" << kCrLf;
        out.Indent(8) << "</LineStyle>" << kCrLf;
        out.Indent(8) << "<PolyStyle>" << kCrLf;
        out.Indent(12) << "<color>" << s.fill << "</color>" << kCrLf;
        out.Indent(8) << "</PolyStyle>" << kCrLf;
        out.Indent(4) << "</Style>";
    }
    for (const IconStyle& s : kIconStyles) {
        out << kCrLf;
        out.Indent(4) << "<Style id=\"" << s.id << "\">" << kCrLf;
        out.Indent(8) << "<IconStyle>" << kCrLf;
        out.Indent(12) << "<Icon>" << kCrLf;
        out.Indent(16) << "<href>" << kIconHost << s.path << "</href>" << kCrLf;
        out.Indent(12) << "</Icon>" << kCrLf;
        out.Indent(8) << "</IconStyle>" << kCrLf;
        // Only defaultIcon, used by interior markers, has its label shrunk to half size.
        if (QByteArrayView(s.id) == "defaultIcon") {
            out.Indent(8) << "<LabelStyle>" << kCrLf;
            out.Indent(12) << "<scale>0.5</scale>" << kCrLf;
            out.Indent(8) << "</LabelStyle>" << kCrLf;
        }
        out.Indent(4) << "</Style>";
    }
}

// The caller writes the indentation before "<Folder>". name is written unescaped, so only fixed
// texts are passed.
void OpenFolder(KmlSink& out, const char* name)
{
    out << "<Folder>" << kCrLf;
    out.Indent(4) << "<name>" << name << "</name>";
    out.Indent(4);
}

// Ends with a line break so that what follows starts on a fresh line.
void CloseFolder(KmlSink& out) { out << kCrLf << "</Folder>" << kCrLf; }

// A point placemark, elements in the order of the KML 2.2 schema (name, description, TimeStamp,
// styleUrl, Point). The texts of `info` are XML-safe as they come.
void WritePointPlacemark(KmlSink& out, const char* icon, const PointInfo& info)
{
    // icon must be an id from kIconStyles, since it is written as a "#" reference to that Style.
    out << kCrLf;
    out.Indent(4) << "<Placemark>" << kCrLf;
    out.Indent(8) << "<name>" << info.Title << "</name>" << kCrLf;
    out.Indent(8) << "<description>" << info.Subtitle << "</description>" << kCrLf;
    out.Indent(8) << "<TimeStamp>" << kCrLf;
    out.Indent(12) << "<when>" << info.IsoDate << "</when>" << kCrLf;
    out.Indent(8) << "</TimeStamp>" << kCrLf;
    out.Indent(8) << "<styleUrl>#" << icon << "</styleUrl>" << kCrLf;
    out.Indent(8) << "<Point>" << kCrLf;
    out.Indent(12) << "<coordinates>" << kCrLf;
    out.Indent(16) << info.Point << kCrLf;
    out.Indent(12) << "</coordinates>" << kCrLf;
    out.Indent(8) << "</Point>" << kCrLf;
    out.Indent(4) << "</Placemark>";
}

// points must not be empty, because the name reads the first and the last index. Coordinates go
// out longitude first at full precision, with altitude 1 relative to the ground.
void WriteLinePlacemark(KmlSink& out, const std::vector<LogRecord>& records,
                        const std::vector<std::uint32_t>& points, char mode)
{
    const LogRecord& first = records[points.front()];
    const LogRecord& last = records[points.back()];
    // An unknown mode byte gives a colour that maps to defaultLine and an empty description.
    const QByteArray colour = LogToKml::ColourForMode(mode);
    out << kCrLf;
    out.Indent(4) << "<Placemark>" << kCrLf;
    out.Indent(8) << "<name>" << first.DateText() << ' ' << first.TimeText() << " to " << last.DateText() << ' '
                  << last.TimeText() << "</name>" << kCrLf;
    out.Indent(8) << "<description>" << LogToKml::ModeNameForColour(colour) << "</description>" << kCrLf;
    out.Indent(8) << "<styleUrl>#" << LogToKml::LineStyleForColour(colour) << "</styleUrl>" << kCrLf;
    out.Indent(8) << "<LineString>" << kCrLf;
    out.Indent(12) << "<extrude>1</extrude>" << kCrLf;
    out.Indent(12) << "<tessellate>1</tessellate>" << kCrLf;
    out.Indent(12) << "<altitudeMode>relativeToGround</altitudeMode>" << kCrLf;
    out.Indent(12) << "<coordinates>" << kCrLf;
    for (std::uint32_t i : points)
        out << FormatPlain(records[i].Lon) << ',' << FormatPlain(records[i].Lat) << ",1" << kCrLf;
    out.Indent(12) << "</coordinates>" << kCrLf;
    out.Indent(8) << "</LineString>" << kCrLf;
    out.Indent(4) << "</Placemark>";
}

// ---------------------------------------------------------------------------------------------
// Numbers and times

int DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Whole number nearest to value * 100 / scale for 0 <= value (no halves can occur for 30 and 255).
long long Percent(double value, int scale) { return std::llround(RoundHalfEven(value * 100.0 / scale)); }

// Writes the last two decimal digits of v, for v >= 0: 7 gives "07", and 2024 gives "24".
void AppendTwo(std::string& out, int v)
{
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}

// The offset from UTC in force at a local time, asked of the system once per local minute.
class UtcOffsets {
public:
    // Floors to whole minutes for negative stamps too: -1 and -60 fall in minute -1, while -61
    // falls in minute -2. The system is asked only when the minute changes, and it is asked for
    // the minute's first second.
    int SecondsAt(std::int64_t localStamp)
    {
        const std::int64_t minute = localStamp >= 0 ? localStamp / 60 : -((-localStamp + 59) / 60);
        if (minute != minute_) {
            minute_ = minute;
            offset_ = Lookup(minute * 60);
        }
        return offset_;
    }

    // When the local time is invalid, the loop steps back 30 minutes at a time, up to 96 steps (48
    // hours), and takes the first valid offset. If none is found, it uses 0.
    static int Lookup(std::int64_t localStamp)
    {
        const QDateTime local = LocalDateTime(localStamp);
        if (local.isValid()) return local.offsetFromUtc();
        // A local time in the gap of a clock change does not exist: the clock had not been put
        // forward, so the offset in force before the gap holds.
        for (int back = 1; back <= 96; ++back) {
            const QDateTime earlier = LocalDateTime(localStamp - back * 1800LL);
            if (earlier.isValid()) return earlier.offsetFromUtc();
        }
        return 0;
    }

    // Splits the stamp into a civil date and a clock time and builds them as local time. The
    // double remainder keeps the clock within 0..86399 for negative stamps, so -1 gives 23:59:59
    // of the day before.
    static QDateTime LocalDateTime(std::int64_t stamp)
    {
        int day, month, year;
        CivilFromStamp(stamp, &year, &month, &day);
        const int secs = int(((stamp % 86400) + 86400) % 86400);
        return QDateTime(QDate(year, month, day), QTime(secs / 3600, secs / 60 % 60, secs % 60), Qt::LocalTime);
    }

private:
    // No stamp divided by 60 gives the smallest int64, so the first call always does a lookup.
    std::int64_t minute_ = std::numeric_limits<std::int64_t>::min();
    int offset_ = 0;
};

// Writes yyyy-mm-ddThh:nn:ss.000Z. The year goes out as two pairs, 1234 as "12" and "34", which
// gives four digits for years 0 to 9999.
void AppendIsoUtc(std::string& out, std::int64_t utcStamp)
{
    int year, month, day;
    CivilFromStamp(utcStamp, &year, &month, &day);
    const int secs = int(((utcStamp % 86400) + 86400) % 86400);
    AppendTwo(out, year / 100);
    AppendTwo(out, year % 100);
    out.push_back('-');
    AppendTwo(out, month);
    out.push_back('-');
    AppendTwo(out, day);
    out.push_back('T');
    AppendTwo(out, secs / 3600);
    out.push_back(':');
    AppendTwo(out, secs / 60 % 60);
    out.push_back(':');
    AppendTwo(out, secs % 60);
    out.append(".000Z");
}

// dd/mm/yy, with only the last two digits of the year.
void AppendDate(std::string& out, std::int64_t stamp)
{
    int year, month, day;
    CivilFromStamp(stamp, &year, &month, &day);
    AppendTwo(out, day);
    out.push_back('/');
    AppendTwo(out, month);
    out.push_back('/');
    AppendTwo(out, year % 100);
}

// hh:nn:ss of the stamp's day, using the same remainder so that negative stamps work.
void AppendTime(std::string& out, std::int64_t stamp)
{
    const int secs = int(((stamp % 86400) + 86400) % 86400);
    AppendTwo(out, secs / 3600);
    out.push_back(':');
    AppendTwo(out, secs / 60 % 60);
    out.push_back(':');
    AppendTwo(out, secs % 60);
}

void FillPointInfo(const LogRecord& r, QByteArrayView model, QByteArrayView serial, bool generatorModel,
                   PointInfo& p, UtcOffsets& offsets);

} // namespace

// ---------------------------------------------------------------------------------------------
// LogRecord

int LogRecord::Swing() const { return DigitValue(Cols[11]); }
// Cols holds bytes 12 to 31 of the line, so Cols[11] and Cols[12] are line bytes 23 and 24; a
// non-digit byte reads as 0.
int LogRecord::Overload() const { return DigitValue(Cols[12]); }

// The stamp's own date with no offset applied, that is, the local date the line was recorded.
QByteArray LogRecord::DateText() const
{
    std::string s;
    AppendDate(s, Stamp);
    return QByteArray::fromStdString(s);
}

QByteArray LogRecord::TimeText() const
{
    std::string s;
    AppendTime(s, Stamp);
    return QByteArray::fromStdString(s);
}

// May be invalid where the local time does not exist because of a clock change.
QDateTime LogRecord::DateTime() const { return UtcOffsets::LocalDateTime(Stamp); }

// Adds one text per set bit, in a fixed order, each followed by a space. The result ends in a
// space whenever any bit is set, and is empty when none is.
QByteArray LogRecord::WarningsText() const
{
    QByteArray s;
    if (Warnings & WarnSwing) s += "Swing! ";
    if (Warnings & WarnOverload) s += "Overload! ";
    if (Warnings & WarnBlade) s += "Blade Angle! ";
    if (Warnings & WarnPaddle) s += "Paddle Angle! ";
    if (Warnings & WarnSelfTest) s += "Self Test Fail! ";
    return s;
}

// ---------------------------------------------------------------------------------------------
// Reading

LogFileInfo LogToKml::ReadLogFile(const QString& path)
{
    // Uses only the path, never the file's contents. The last extension is dropped, but a name
    // whose only dot is at position 0 stays whole.
    LogFileInfo info;
    info.Path = path;
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf('.');
    info.Name = dot > 0 ? fileName.left(dot) : fileName;
    const QString& name = info.Name;

    // The creation stamp: the 14 digits ddmmyyyyhhnnss between the last "[" and the last "]".
    const qsizetype open = name.lastIndexOf('[');
    // Without a later "]", the digits run to the end of the name. The pieces are cut at fixed
    // offsets, so a shorter text gives short or empty pieces rather than an error.
    if (open >= 0) {
        const qsizetype close = name.lastIndexOf(']');
        const QString s = close > open ? name.mid(open + 1, close - open - 1) : name.mid(open + 1);
        info.DateText = s.mid(0, 2) + "/" + s.mid(2, 2) + "/" + s.mid(4, 4) + " " + s.mid(8, 2) + ":" + s.mid(10, 2) +
                        ":" + s.mid(12, 2);
    }
    // "from" anywhere in the name, in any case, selects the downloaded title. Its range is the
    // text between the first "[" and the first "]", and is empty when they are missing or out of
    // order.
    if (name.contains(QLatin1String("from"), Qt::CaseInsensitive)) {
        // A transferred file names its range first: "[From dd-mm-yy to dd-mm-yy]".
        const qsizetype first = name.indexOf('[');
        const qsizetype firstClose = name.indexOf(']');
        const QString range = first >= 0 && firstClose > first ? name.mid(first + 1, firstClose - first - 1) : QString();
        info.Title = "Downloaded on " + info.DateText + " . Date " + range;
    } else {
        info.Title = "Recorded live on " + info.DateText;
    }
    return info;
}

// The hemisphere letter decides the layout: N or S means two degree digits with a limit of 90, and
// any other letter means three digits with a limit of 180. Up to eight following bytes are
// minutes, so "5130.1234" with 'N' splits into "51" and "30.1234". W and S negate the result.
double LogToKml::PositionToDegrees(QByteArrayView position, char hemisphere, bool* valid)
{
    const bool latitude = hemisphere == 'N' || hemisphere == 'S';
    // The min keeps both slices inside position when the field is shorter than expected.
    const qsizetype degreeChars = std::min<qsizetype>(latitude ? 2 : 3, position.size());
    const QByteArrayView minutes = position.sliced(degreeChars);
    double value = PositionPartDegrees(position.first(degreeChars), minutes.first(std::min<qsizetype>(8, minutes.size())),
                                       latitude ? 90.0 : 180.0, valid);
    if (hemisphere == 'W' || hemisphere == 'S') value = -value;
    return value;
}

// Compact: one of these per position is all an export holds of the data file.
static_assert(sizeof(LogRecord) <= 48);

// Fields sit at fixed columns: the latitude in bytes 32 to 41 with its hemisphere at 42, and the
// longitude in bytes 43 to 53 with its hemisphere at 54. The caller counts Invalid lines as
// skipped and drops NoPosition lines silently.
LogLine LogToKml::ParseLogLine(QByteArrayView line, LogRecord& r)
{
    if (!IsRecordLine(line)) return LogLine::Invalid;
    const std::int64_t stamp = RecordStamp(line);
    if (stamp < 0) return LogLine::Invalid;
    if (line.size() < kGpsEnd) return LogLine::NoPosition; // no whole position field
    bool latOk = false, lonOk = false;
    const double lat = PositionToDegrees(line.sliced(32, 10), line[42], &latOk);
    const double lon = PositionToDegrees(line.sliced(43, 11), line[54], &lonOk);
    if (!latOk || !lonOk) return LogLine::Invalid;
    // Both coordinates zero means no fix, so the line is treated as having no position rather than
    // as invalid.
    if (lat == 0 && lon == 0) return LogLine::NoPosition;

    r.Stamp = stamp;
    r.Lat = lat;
    r.Lon = lon;
    // Bytes 12 to 31 are kept as they stand; the record's accessors read their codes from Cols.
    std::copy(line.data() + 12, line.data() + 32, r.Cols);
    // The alarm bytes are optional, and a shorter line gives '\0', which FillPointInfo reads as
    // having no alarm text.
    r.Alarm = line.size() > 55 ? line[55] : '\0';
    r.AlarmSounding = line.size() > 56 ? line[56] : '\0';
    // The warning bits are set for a swing or overload digit of 1, a blade or paddle angle of
    // "UUU" or "TTT", and a self-test byte of 'B' or 'F'.
    std::uint8_t w = 0;
    if (r.Swing() == 1) w |= LogRecord::WarnSwing;
    if (r.Overload() == 1) w |= LogRecord::WarnOverload;
    const auto angleWarning = [](QByteArrayView a) { return a == "UUU" || a == "TTT"; };
    if (angleWarning(r.Blade())) w |= LogRecord::WarnBlade;
    if (angleWarning(r.Paddle())) w |= LogRecord::WarnPaddle;
    if (r.SelfTest() == 'B' || r.SelfTest() == 'F') w |= LogRecord::WarnSelfTest;
    r.Warnings = w;
    return LogLine::Position;
}

// Lines starting with "//" before the first other line are skipped. That first line is checked for
// an identity; if it has one, it supplies the model and serial instead of a record. The function
// returns false only when progress answers false, and read errors are left on the device for the
// caller.
bool LogToKml::ParseLogStream(QIODevice& in, LogData& data, const ExportProgress& progress, qint64 total)
{
    BlockLines lines(in);
    QByteArrayView line;
    bool haveHeader = false;
    long long count = 0;
    while (lines.Next(line)) {
        if (!haveHeader) {
            if (line.startsWith("//")) continue;
            haveHeader = true;
            const DataFileHeader h = ParseDataFileHeader(line);
            if (h.hasIdentity) {
                data.Model = h.model;
                data.Serial = h.serialNo;
                continue;
            }
            // No identity line: the line is read as a record.
        }
        LogRecord r;
        switch (ParseLogLine(line, r)) {
        case LogLine::Position: data.Records.push_back(r); break;
        case LogLine::Invalid: ++data.Skipped; break;
        default: break;
        }
        // Progress is asked every 65536 lines, from the device position; a total of 0 turns it
        // off.
        if ((++count & 0xFFFF) == 0 && progress && total > 0 && !progress(int(in.pos() * 100 / total))) return false;
    }
    return true;
}

// Parses text held in memory, with no progress callback.
LogData LogToKml::ParseLogText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    LogData data;
    ParseLogStream(buffer, data);
    return data;
}

// ---------------------------------------------------------------------------------------------
// Segments

double LogToKml::DistanceKm(double lat1, double lon1, double lat2, double lon2)
{
    // Haversine distance on a sphere of radius 6371 km, with c taken as the arc tangent of sqrt(a)
    // over sqrt(1 - a) by cases on sign. One minute of latitude along a meridian comes to about
    // 1.853 km.
    const double pi = 4 * std::atan(1.0);
    const auto rad = [pi](double d) { return pi / 180 * d; };
    const double dLat = rad(lat2) - rad(lat1);
    const double dLon = rad(lon2) - rad(lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    const double y = std::sqrt(a), x = std::sqrt(1 - a);
    double c;
    if (x > 0) c = std::atan(y / x);
    else if (x < 0) c = (pi - std::atan(std::fabs(y / x))) * (y < 0 ? -1 : 1);
    else c = y == 0 ? 0 : (y < 0 ? -pi / 2 : pi / 2);
    return 6371 * 2 * c;
}

// A new survey starts when neighbouring records are more than an hour apart in either direction,
// or more than 0.5 km apart. At 600 seconds and 0.4 km apart they stay in one survey.
bool LogToKml::IsSurveyBreak(const LogRecord& r1, const LogRecord& r2)
{
    const std::int64_t dt = r2.Stamp - r1.Stamp;
    if (dt > 3600 || dt < -3600) return true;
    return DistanceKm(r1.Lat, r1.Lon, r2.Lat, r2.Lon) > 0.5;
}

namespace {

// Walks the records once and passes each line's indices and mode to visit. A line closes at the
// last record, before a survey break, or where the next record's mode differs.
bool VisitSegments(const std::vector<LogRecord>& records, const std::function<bool(std::size_t)>& breakAfter,
                   const LogToKml::SegmentVisitor& visit)
{
    const std::size_t n = records.size();
    if (n == 0) return true;
    // b thins the points of all lines together to about 1000: a record is kept when
    // RoundHalfEven(i * b) steps up. With n <= 1000, b >= 1 and every record is kept. With n =
    // 4000, b = 0.25, and the first indices kept by this rule are 2, 5 and 10.
    const double b = 1000.0 / double(n);
    std::vector<std::uint32_t> open;
    open.reserve(std::min<std::size_t>(n, 8192));
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const bool breakNext = !last && breakAfter(i);
        // records[i + 1] is read only when i is not the last index, since || stops at the first
        // true term.
        const bool closes = last || breakNext || records[i + 1].Mode() != records[i].Mode();
        // Closing records and records with warnings are always kept, so line ends and warning
        // points lie on the drawn line.
        const bool keep = closes || records[i].Warnings != 0 ||
                          RoundHalfEven(double(i + 1) * b) > RoundHalfEven(double(i) * b);
        if (keep) open.push_back(std::uint32_t(i));
        if (closes) {
            // A false from the visitor stops the walk and is passed back to the caller.
            if (!visit(open, records[i].Mode())) return false;
            open.clear();
            // A mode change inside a survey: the next line starts where this one ends.
            if (!last && !breakNext) open.push_back(std::uint32_t(i));
        }
    }
    return true;
}

} // namespace

// Works out each break from the pair of records as the walk reaches it.
bool LogToKml::ForEachSurveySegment(const std::vector<LogRecord>& records, const SegmentVisitor& visit)
{
    return VisitSegments(
        records, [&records](std::size_t i) { return IsSurveyBreak(records[i], records[i + 1]); }, visit);
}

// Builds every line in memory, with its colour and the date and time texts of each point; the
// visitor never stops the walk.
std::vector<SurveySegment> LogToKml::SplitSurveySegments(const LogData& data)
{
    std::vector<SurveySegment> out;
    ForEachSurveySegment(data.Records, [&](const std::vector<std::uint32_t>& points, char mode) {
        SurveySegment s;
        s.Colour = ColourForMode(mode);
        for (std::uint32_t i : points) {
            const LogRecord& r = data.Records[i];
            s.Points.push_back({r.Lat, r.Lon, r.DateText(), r.TimeText()});
        }
        out.push_back(std::move(s));
        return true;
    });
    return out;
}

// Only mode bytes '0' to '3' have a colour. Every other byte gives "#FFFFFF", which the two
// functions below map to defaultLine and an empty name.
QByteArray LogToKml::ColourForMode(char mode)
{
    switch (mode) {
    case '0': return "#0000FF";
    case '1': return "#00FFFF";
    case '2': return "#00FF00";
    case '3': return "#FF0000";
    default: return "#FFFFFF";
    }
}

// Compares bytes exactly; any other text, lower-case hex included, gives defaultLine.
QByteArray LogToKml::LineStyleForColour(QByteArrayView colour)
{
    if (colour == "#0000FF") return "powerMode";
    if (colour == "#00FFFF") return "radioMode";
    if (colour == "#00FF00") return "genMode";
    if (colour == "#FF0000") return "allMode";
    return "defaultLine";
}

// Matches the same four texts; any other colour gives an empty description.
QByteArray LogToKml::ModeNameForColour(QByteArrayView colour)
{
    if (colour == "#0000FF") return "Power mode";
    if (colour == "#00FFFF") return "Radio mode";
    if (colour == "#00FF00") return "Generator mode";
    if (colour == "#FF0000") return "All Scan mode";
    return {};
}

// ---------------------------------------------------------------------------------------------
// Point placemarks

namespace {

// Copies by size, so the view does not need to end in a zero byte.
void Append(std::string& out, QByteArrayView bytes) { out.append(bytes.data(), size_t(bytes.size())); }

// p and offsets are reused for every record of a document, so all texts are cleared first.
// Otherwise a record with no sonde or alarm would keep the previous record's text.
void FillPointInfo(const LogRecord& r, QByteArrayView model, QByteArrayView serial, bool generatorModel,
                   PointInfo& p, UtcOffsets& offsets)
{
    for (std::string* s : {&p.ModeText, &p.FreqText, &p.BarsText, &p.GainText, &p.SondeText, &p.DepthText,
                           &p.AlarmText, &p.Title, &p.Subtitle, &p.IsoDate, &p.Point})
        s->clear();

    static const char* const kFreq[] = {"LF", "8kHz", "33kHz", "HF 131kHz", "CF 33/131kHz", "LF 512Hz", "LF 640Hz"};
    const char f = r.Freq();
    // Bytes '0' to '6' index the table; any other byte leaves FreqText empty, and a transmitter
    // then reads "Transmitter " with nothing after it.
    if (f >= '0' && f <= '6') p.FreqText = kFreq[f - '0'];

    // Mode bytes outside '0' to '3' leave ModeText empty. The transmitter case appends FreqText,
    // so that text must be set first.
    switch (r.Mode()) {
    case '0': p.ModeText = "Power"; break;
    case '1': p.ModeText = "Radio"; break;
    case '2':
        p.ModeText = generatorModel ? "Generator " : "Transmitter ";
        p.ModeText += p.FreqText;
        break;
    case '3': p.ModeText = "All Scan"; break;
    default: break;
    }

    if (r.Sonde() >= '1' && r.Sonde() <= '3') Append(p.DepthText, MeasurementValueText(r.Sonde(), r.Depth()));
    if (r.Sonde() == '2') p.SondeText = "Sonde";

    // Bars are counted out of 30 and gain out of 255: 15 bars give "50% bars", and a gain of 128
    // gives 50.196, written as "@ 50%".
    Append(p.BarsText, FormatWhole(Percent(LeadingNumber(r.Bars()), 30)));
    p.BarsText += "% bars";
    p.GainText = "@ ";
    Append(p.GainText, FormatWhole(Percent(LeadingNumber(r.Gain()), 255)));
    p.GainText += '%';

    // '0' and 'T' are named states, and any other byte is read as tens of centimetres, so '5'
    // gives "Alarm Depth:50cm".
    if (r.Alarm != '\0') {
        if (r.Alarm == '0') p.AlarmText = "Alarm Off";
        else if (r.Alarm == 'T') p.AlarmText = "Alarm Disabled";
        else {
            p.AlarmText = "Alarm Depth:";
            p.AlarmText += r.Alarm;
            p.AlarmText += "0cm";
        }
        if (r.AlarmSounding == '1') p.AlarmText += " Alarm Sounding";
    }

    AppendTime(p.Title, r.Stamp);
    if (r.Warnings) {
        p.Title += ' ';
        Append(p.Title, r.WarningsText());
    }

    std::string& s = p.Subtitle;
    AppendDate(s, r.Stamp);
    s += " KX-";
    Append(s, model);
    s += '-';
    Append(s, serial);
    s += ' ';
    s += p.ModeText;
    s += ' ';
    s += p.BarsText;
    s += ' ';
    s += p.GainText;
    if (!p.SondeText.empty()) {
        s += ' ';
        s += p.SondeText;
    }
    if (!p.DepthText.empty()) {
        s += ' ';
        s += p.DepthText;
    }
    s += " Swing:";
    s += char('0' + r.Swing());
    s += " Blade:";
    Append(s, r.Blade());
    s += "\xC2\xB0 Paddle:";
    Append(s, r.Paddle());
    s += "\xC2\xB0 ";
    s += p.AlarmText;

    // Stamps hold local time: 12:00:00 at an offset of 3600 seconds becomes 11:00:00.000Z.
    AppendIsoUtc(p.IsoDate, r.Stamp - offsets.SecondsAt(r.Stamp));

    // Rounded to five decimals, so 12.3456789 becomes 12.34568, and written longitude first with
    // altitude 0.
    Append(p.Point, FormatPlain(RoundHalfEven(r.Lon * 1e5) / 1e5));
    p.Point += ',';
    Append(p.Point, FormatPlain(RoundHalfEven(r.Lat * 1e5) / 1e5));
    p.Point += ",0";
}

} // namespace

// Each call gets its own UtcOffsets, so nothing is cached between calls.
void LogToKml::MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial, PointInfo& info)
{
    UtcOffsets offsets;
    FillPointInfo(record, model, serial, IsGeneratorModelBytes(model), info, offsets);
}

PointInfo LogToKml::MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial)
{
    PointInfo info;
    MakePointInfo(record, model, serial, info);
    return info;
}

// Only the date and clock fields of local are used, not its time spec, and the offset is looked up
// directly, without the minute cache.
QByteArray LogToKml::IsoUtcTimestamp(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    const std::int64_t stamp =
        StampFromCivil(d.year(), d.month(), d.day()) + t.hour() * 3600 + t.minute() * 60 + t.second();
    std::string out;
    AppendIsoUtc(out, stamp - UtcOffsets::Lookup(stamp));
    return QByteArray::fromStdString(out);
}

// ---------------------------------------------------------------------------------------------
// The document

bool LogToKml::AssembleKmlDocument(KmlSink& out, const LogData& data, const QString& name, const QString& title,
                                   const ExportProgress& progress)
{
    // Writes the header, the styles and the three folders. It returns false as soon as progress
    // answers false or the sink fails, and the closing tags are then not written.
    const std::vector<LogRecord>& records = data.Records;
    const std::size_t n = records.size();

    // Where one survey ends and the next begins, worked out once for the lines and the markers.
    std::vector<bool> breakAfter(n, false);
    // breakAfter[i] is true when record i + 1 starts a new survey; the last entry stays false.
    for (std::size_t i = 0; i + 1 < n; ++i) breakAfter[i] = IsSurveyBreak(records[i], records[i + 1]);
    // isEnd's n - 1 would wrap for n == 0, but both lambdas are only called for i < n.
    const auto isStart = [&](std::size_t i) { return i == 0 || breakAfter[i - 1]; };
    const auto isEnd = [&](std::size_t i) { return i == n - 1 || breakAfter[i]; };

    // Escaped once here, because FillPointInfo copies model and serial into each subtitle
    // unchanged.
    const QByteArray model = XmlEscaped(data.Model);
    const QByteArray serial = XmlEscaped(data.Serial);
    const bool generatorModel = IsGeneratorModelBytes(data.Model.toLatin1());

    // Progress: the point placemarks make most of the text; warnings and markers are one pass each.
    const double total = 2.0 * double(n) + 1;
    // done counts one per record in each point pass plus one for the lines, which matches total =
    // 2n + 1.
    double done = 0;
    // Asks the caller only when i is a multiple of 16384. For n = 100000, the marker pass at i =
    // 16384 reports (100000 + 1 + 16384) * 100 / 200001 = 58.
    const auto step = [&](std::size_t i) {
        if ((i & 0x3FFF) != 0 || !progress) return true;
        return progress(int(done * 100 / total));
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << kCrLf;
    out << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">" << kCrLf;
    out << "<Folder>" << kCrLf;
    QByteArray text;
    // The name and title come from outside and are escaped before they are written.
    AppendXmlEscaped(text, name);
    out.Indent(4) << "<name>" << text << "</name>" << kCrLf;
    text.resize(0);
    AppendXmlEscaped(text, title);
    out.Indent(4) << "<description>Kestrix Survey " << text << "</description>";
    out.Indent(4);
    WriteStyles(out);
    out << kCrLf;
    out.Indent(4);

    // Shared by both point passes, so offset lookups and string storage are reused.
    UtcOffsets offsets;
    PointInfo info;

    // Warnings: records inside a survey that carry warnings.
    bool folderOpen = false;
    for (std::size_t i = 0; i < n; ++i, done += 1) {
        if (!step(i)) return false;
        // Records that start or end a survey are skipped here, because they get their circle in
        // Markers.
        if (records[i].Warnings == 0 || isStart(i) || isEnd(i)) continue;
        // The folder is opened only on the first match, so a document with no such record has no
        // Warnings folder.
        if (!folderOpen) {
            OpenFolder(out, "Warnings");
            folderOpen = true;
        }
        FillPointInfo(records[i], model, serial, generatorModel, info, offsets);
        WritePointPlacemark(out, "cautionIcon", info);
    }
    if (folderOpen) CloseFolder(out);

    // Lines.
    if (n > 0) {
        OpenFolder(out, "Lines");
        // Uses the breaks already in breakAfter. The visitor's false after a failed write stops
        // the walk and the document.
        if (!VisitSegments(
                records, [&breakAfter](std::size_t i) { return bool(breakAfter[i]); },
                [&](const std::vector<std::uint32_t>& points, char mode) {
                    WriteLinePlacemark(out, records, points, mode);
                    return !out.Failed();
                }))
            return false;
        CloseFolder(out);
    }
    done += 1;

    // Markers: the circles at the start and end of each survey, and every other record without
    // warnings.
    if (n > 0) {
        OpenFolder(out, "Markers");
        std::size_t survey = 0;
        for (std::size_t i = 0; i < n; ++i, done += 1) {
            if (!step(i)) return false;
            const bool start = isStart(i), end = isEnd(i);
            // The icon is chosen before the survey counter moves, so a survey's start and end
            // circles match.
            const char* icon = start || end ? kSurveyIcons[survey % 5] : "defaultIcon";
            if (end) ++survey;
            if (!start && !end && records[i].Warnings != 0) continue; // in the Warnings folder
            FillPointInfo(records[i], model, serial, generatorModel, info, offsets);
            // A single-record survey is both start and end, so it gets two placemarks with the
            // same icon.
            if (start) WritePointPlacemark(out, icon, info);
            if (end) WritePointPlacemark(out, icon, info);
            if (!start && !end) WritePointPlacemark(out, icon, info);
            if (out.Failed()) return false;
        }
        CloseFolder(out);
    }

    out << "</Folder>" << kCrLf << "</kml>";
    // Flush returns false if any write has failed.
    return out.Flush();
}

QByteArray LogToKml::AssembleKmlDocument(const LogData& data, const QString& name, const QString& title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Uses the sink's default block size, and returns the buffer's bytes without examining the
    // writer's result.
    KmlSink sink(&buffer);
    AssembleKmlDocument(sink, data, name, title);
    return buffer.data();
}

QString LogToKml::SaveKmlFile(const QString& kmlFile, const std::function<bool(KmlSink&)>& write)
{
    // QSaveFile writes to a temporary file, and only commit replaces kmlFile, so cancelWriting
    // keeps any earlier file.
    const QString folder = QFileInfo(kmlFile).absolutePath();
    if (!QDir().mkpath(folder)) return "The folder " + QDir::toNativeSeparators(folder) + " could not be created.";
    QSaveFile file(kmlFile);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    KmlSink sink(&file);
    // Flush runs only when write succeeded. A false from write while the sink has not failed is
    // reported as "cancelled".
    const bool written = write(sink) && sink.Flush();
    if (!written) {
        file.cancelWriting();
        return sink.Failed() ? sink.ErrorString() : QStringLiteral("cancelled");
    }
    if (!file.commit()) return file.errorString();
    return {};
}

// ---------------------------------------------------------------------------------------------
// The export

ExportOutcome LogToKml::LogFileToKmlFile(const QString& logFile, const QString& kmlFile, const ExportProgress& progress)
{
    ExportOutcome outcome;
    bool cancelled = false;
    // Maps a sub-step's percent into the range from to to: with part(40, 100), 50 is reported as
    // 70. Once the caller answers false, cancelled stays set and later calls return false without
    // asking.
    const auto part = [&](int from, int to) -> ExportProgress {
        return [&, from, to](int percent) {
            if (progress && !progress(from + percent * (to - from) / 100)) cancelled = true;
            return !cancelled;
        };
    };

    // Gives the Name and Title from the file name only.
    const LogFileInfo info = ReadLogFile(logFile);
    LogData data;
    {
        QFile in(logFile);
        if (!in.open(QIODevice::ReadOnly)) {
            outcome.error = "The data file " + QDir::toNativeSeparators(logFile) + " could not be read: " + in.errorString();
            return outcome;
        }
        // ParseLogStream returns false only on cancellation, and a read error shows up in
        // in.error().
        const bool read = ParseLogStream(in, data, part(0, 40), in.size());
        if (!read || in.error() != QFileDevice::NoError) {
            outcome.cancelled = cancelled;
            if (!cancelled)
                outcome.error = "The data file " + QDir::toNativeSeparators(logFile) + " could not be read: " + in.errorString();
            return outcome;
        }
    }
    const QString error = SaveKmlFile(kmlFile, [&](KmlSink& sink) {
        return AssembleKmlDocument(sink, data, info.Name, info.Title, part(40, 100));
    });
    // The counts are filled in whether or not the file was written.
    outcome.written = data.Count();
    outcome.skipped = data.Skipped;
    // This is checked before the error, because a cancelled write also makes SaveKmlFile return
    // the reason "cancelled".
    if (cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    if (!error.isEmpty()) {
        outcome.error = "The KML file " + QDir::toNativeSeparators(kmlFile) + " could not be written: " + error;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace kx
