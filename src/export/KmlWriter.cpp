/*
 * Turns parsed position records into a KML 2.2 document and writes it to a file.
 * AssembleKmlDocument writes a fixed block of styles, then three folders in order: Warnings, Lines
 * and Markers. It streams everything through a KmlSink, so the text is never held whole.
 * FillPointInfo builds the texts of each point placemark, and one UtcOffsets shared by both point
 * passes caches the local offset per minute. LogFileToKmlFile reads the data file into LogData
 * first, because survey ends look at the next record. It then saves through SaveKmlFile, with
 * progress split 0–40 for reading and 40–100 for writing.
 */
#include "export/KmlWriter.h"

#include "core/NumberFormat.h"
#include "export/CsvKmlRecord.h"
#include "export/KmlSegments.h"
#include "export/KmlText.h"
#include "platform/SaveFile.h"
#include "records/RecordFields.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace kx {

namespace {

// ---------------------------------------------------------------------------------------------
// Fixed texts

constexpr const char* kCrLf = "\r\n";

// One line style: id is the name a placemark refers to as "#id", and line and fill are the KML
// colour texts written into its LineStyle and PolyStyle.
struct LineStyle {
    const char* id;
    const char* line;
    const char* fill;
};
// The first four ids are exactly the names LineStyleForColour returns for the four mode colours,
// and defaultLine is its fallback, so every line placemark refers to a style defined here.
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
// defaultIcon for interior markers and cautionIcon for warnings.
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
// Surveys take these in turn by survey number modulo 5, so the sixth survey again gets
// orangeCircle.
constexpr const char* kSurveyIcons[] = {"orangeCircle", "purpleCircle", "pinkCircle", "blueCircle", "yellowCircle"};

// Writes all line styles, then all icon styles. Each Style starts with a line break and ends
// without one. Every writer in this file keeps that rule, so the next item always opens its own
// line.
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
        // Only defaultIcon, used for the interior markers, has its label shrunk to half size.
        if (QByteArrayView(s.id) == "defaultIcon") {
            out.Indent(8) << "<LabelStyle>" << kCrLf;
            out.Indent(12) << "<scale>0.5</scale>" << kCrLf;
            out.Indent(8) << "</LabelStyle>" << kCrLf;
        }
        out.Indent(4) << "</Style>";
    }
}

// The caller has already written the indentation before "<Folder>", and the placemarks that follow
// start with their own line break. name is written unescaped, so only fixed texts may be passed.
void OpenFolder(KmlSink& out, const char* name)
{
    out << "<Folder>" << kCrLf;
    out.Indent(4) << "<name>" << name << "</name>";
    out.Indent(4);
}

// Ends with a line break so that the next folder or the document's closing tag starts on a fresh
// line.
void CloseFolder(KmlSink& out) { out << kCrLf << "</Folder>" << kCrLf; }

// A point placemark, elements in the order of the KML 2.2 schema (name, description, TimeStamp,
// styleUrl, Point). The texts of `info` are XML-safe as they come.
void WritePointPlacemark(KmlSink& out, const char* icon, const PointInfo& info)
{
    // icon must be an id from kIconStyles; it is written after "#" as a reference to that Style.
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

// points are indices into records and must not be empty, because the name reads the first and the
// last of them. Coordinates go out longitude first, at full precision, one per line. With extrude
// and relativeToGround, the line is drawn at an altitude of 1.
void WriteLinePlacemark(KmlSink& out, const std::vector<LogRecord>& records,
                        const std::vector<std::uint32_t>& points, char mode)
{
    const LogRecord& first = records[points.front()];
    const LogRecord& last = records[points.back()];
    // The mode byte picks a colour, and the colour in turn picks the description and the style. An
    // unknown mode therefore gets defaultLine and an empty description.
    const QByteArray colour = ColourForMode(mode);
    out << kCrLf;
    out.Indent(4) << "<Placemark>" << kCrLf;
    out.Indent(8) << "<name>" << first.DateText() << ' ' << first.TimeText() << " to " << last.DateText() << ' '
                  << last.TimeText() << "</name>" << kCrLf;
    out.Indent(8) << "<description>" << ModeNameForColour(colour) << "</description>" << kCrLf;
    out.Indent(8) << "<styleUrl>#" << LineStyleForColour(colour) << "</styleUrl>" << kCrLf;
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

// Whole number nearest to value * 100 / scale for 0 <= value (no halves can occur for 30 and 255).
long long Percent(double value, int scale) { return std::llround(RoundHalfEven(value * 100.0 / scale)); }

// The offset from UTC in force at a local time, asked of the system once per local minute.
class UtcOffsets {
public:
    // Floors to whole minutes even for negative stamps: -1 and -60 fall in minute -1, while -61
    // falls in minute -2. The system is asked only when the minute differs from the previous
    // call's, and it is asked for the minute's first second.
    int SecondsAt(std::int64_t localStamp)
    {
        const std::int64_t minute = localStamp >= 0 ? localStamp / 60 : -((-localStamp + 59) / 60);
        if (minute != minute_) {
            minute_ = minute;
            offset_ = Lookup(minute * 60);
        }
        return offset_;
    }

    // localStamp counts seconds as if local time were UTC. When that local time is invalid, the
    // loop steps back 30 minutes at a time, up to 96 steps (48 hours), and takes the first valid
    // offset. If none is found, it uses 0.
    static int Lookup(std::int64_t localStamp)
    {
        const QDateTime local = LocalDateTimeOfStamp(localStamp);
        if (local.isValid()) return local.offsetFromUtc();
        // A local time in the gap of a clock change does not exist: the clock had not been put
        // forward, so the offset in force before the gap holds.
        for (int back = 1; back <= 96; ++back) {
            const QDateTime earlier = LocalDateTimeOfStamp(localStamp - back * 1800LL);
            if (earlier.isValid()) return earlier.offsetFromUtc();
        }
        return 0;
    }

private:
    // No stamp divided by 60 can give the smallest int64, so the first call always does a lookup.
    std::int64_t minute_ = std::numeric_limits<std::int64_t>::min();
    int offset_ = 0;
};

} // namespace

// Compares bytes exactly against ColourForMode's texts; any other text, lower-case hex included,
// gives defaultLine.
QByteArray LineStyleForColour(QByteArrayView colour)
{
    if (colour == "#0000FF") return "powerMode";
    if (colour == "#00FFFF") return "radioMode";
    if (colour == "#00FF00") return "genMode";
    if (colour == "#FF0000") return "allMode";
    return "defaultLine";
}

// Matches the same four texts; any other colour gives an empty description.
QByteArray ModeNameForColour(QByteArrayView colour)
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

// p and offsets are reused for every record of a document, so all texts are cleared first. Without
// that, a record with no sonde or alarm would carry the previous record's text.
void FillPointInfo(const LogRecord& r, QByteArrayView model, QByteArrayView serial, bool generatorModel,
                   PointInfo& p, UtcOffsets& offsets)
{
    for (std::string* s : {&p.ModeText, &p.FreqText, &p.BarsText, &p.GainText, &p.SondeText, &p.DepthText,
                           &p.AlarmText, &p.Title, &p.Subtitle, &p.IsoDate, &p.Point})
        s->clear();

    // The placemarks' own names of the frequency codes.
    static const char* const kFreq[] = {"LF", "8kHz", "33kHz", "HF 131kHz", "CF 33/131kHz", "LF 512Hz", "LF 640Hz"};
    // Codes outside 0 to 6 leave FreqText empty, and a transmitter mode then reads "Transmitter "
    // with nothing after it.
    const int f = records::DecodeFrequency(r.Freq());
    if (f >= 0 && f <= 6) p.FreqText = kFreq[f];

    // FreqText must be set before this switch, because the transmitter case appends it;
    // generatorModel only changes the word written.
    switch (records::DecodeMode(r.Mode())) {
    case records::LocatorMode::Power: p.ModeText = "Power"; break;
    case records::LocatorMode::Radio: p.ModeText = "Radio"; break;
    case records::LocatorMode::Transmitter:
        p.ModeText = generatorModel ? "Generator " : "Transmitter ";
        p.ModeText += p.FreqText;
        break;
    case records::LocatorMode::AllScan: p.ModeText = "All Scan"; break;
    default: break;
    }

    // Only sonde codes '1' to '3' give a depth text, and only '2' adds the word "Sonde".
    if (r.Sonde() >= '1' && r.Sonde() <= '3') Append(p.DepthText, MeasurementValueText(r.Sonde(), r.Depth()));
    if (r.Sonde() == '2') p.SondeText = "Sonde";

    // Bars are counted out of 30 and gain out of 255: 15 bars give "50% bars", and a gain of 128
    // gives 50.196, written as "@ 50%".
    Append(p.BarsText, FormatWhole(Percent(records::ReadLeadNumber(r.Bars()).ToDouble(), 30)));
    p.BarsText += "% bars";
    p.GainText = "@ ";
    Append(p.GainText, FormatWhole(Percent(records::ReadLeadNumber(r.Gain()).ToDouble(), 255)));
    p.GainText += '%';

    // A zero byte means the line had no alarm column. '0' and 'T' are named states, and any other
    // byte is read as tens of centimetres, so '5' gives "Alarm Depth:50cm".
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

    // The title is the record's local clock time, followed by its warning texts if it has any.
    AppendStampTime(p.Title, r.Stamp);
    if (r.Warnings) {
        p.Title += ' ';
        Append(p.Title, r.WarningsText());
    }

    // Date, "KX-", model and serial, mode, bars and gain, then the sonde and depth if present,
    // then swing, blade, paddle and the alarm text, all separated by single spaces.
    std::string& s = p.Subtitle;
    AppendStampDate(s, r.Stamp);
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

    // Stamps hold local time, so subtracting the offset in force gives UTC: 12:00:00 local at an
    // offset of 3600 seconds becomes 11:00:00.000Z.
    AppendIsoUtc(p.IsoDate, r.Stamp - offsets.SecondsAt(r.Stamp));

    // Rounded to five decimals, so 12.3456789 becomes 12.34568. The point is written longitude
    // first, with altitude 0.
    Append(p.Point, FormatPlain(RoundHalfEven(r.Lon * 1e5) / 1e5));
    p.Point += ',';
    Append(p.Point, FormatPlain(RoundHalfEven(r.Lat * 1e5) / 1e5));
    p.Point += ",0";
}

} // namespace

// Each call gets its own UtcOffsets, so nothing is cached between calls; the document writer keeps
// one for all of its records instead.
void MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial, PointInfo& info)
{
    UtcOffsets offsets;
    FillPointInfo(record, model, serial, IsGeneratorModelBytes(model), info, offsets);
}

PointInfo MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial)
{
    PointInfo info;
    MakePointInfo(record, model, serial, info);
    return info;
}

// Only the date and clock fields of local are used, not its time spec. They form a stamp counted
// as local time, and the offset is looked up directly, without the minute cache.
QByteArray IsoUtcTimestamp(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    const std::int64_t stamp =
        std::int64_t(records::DaysFromCivil(d.year(), d.month(), d.day())) * 86400 + t.hour() * 3600 + t.minute() * 60 +
        t.second();
    std::string out;
    AppendIsoUtc(out, stamp - UtcOffsets::Lookup(stamp));
    return QByteArray::fromStdString(out);
}

// ---------------------------------------------------------------------------------------------
// The document

bool AssembleKmlDocument(KmlSink& out, const LogData& data, const QString& name, const QString& title,
                         const ExportProgress& progress)
{
    // Writes the header, the styles and then the three folders. It returns false as soon as
    // progress answers false or the sink reports a failure, in which case the closing tags are not
    // written.
    const std::vector<LogRecord>& records = data.Records;
    const std::size_t n = records.size();

    // Where one survey ends and the next begins, worked out once for the lines and the markers.
    std::vector<bool> breakAfter(n, false);
    // breakAfter[i] is true when record i + 1 starts a new survey; the last entry stays false.
    for (std::size_t i = 0; i + 1 < n; ++i) breakAfter[i] = IsSurveyBreak(records[i], records[i + 1]);
    // isEnd's n - 1 would wrap for n == 0, but both lambdas are only called inside loops over i <
    // n.
    const auto isStart = [&](std::size_t i) { return i == 0 || breakAfter[i - 1]; };
    const auto isEnd = [&](std::size_t i) { return i == n - 1 || breakAfter[i]; };

    // Escaped once here, because FillPointInfo copies model and serial into every subtitle
    // unchanged.
    const QByteArray model = XmlEscaped(data.Model);
    const QByteArray serial = XmlEscaped(data.Serial);
    const bool generatorModel = IsGeneratorModelBytes(data.Model.toLatin1());

    // Progress: the point placemarks make most of the text; warnings and markers are one pass each.
    const double total = 2.0 * double(n) + 1;
    // done counts one per record in the warning pass, one for the line pass and one per record in
    // the marker pass, which adds up to total.
    double done = 0;
    // Asks the caller only when i is a multiple of 16384, i = 0 included. For n = 100000, the
    // marker pass at i = 16384 has done = 100000 + 1 + 16384 = 116385 and reports 58.
    const auto step = [&](std::size_t i) {
        if ((i & 0x3FFF) != 0 || !progress) return true;
        return progress(int(done * 100 / total));
    };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << kCrLf;
    out << "<kml xmlns=\"http://www.opengis.net/kml/2.2\">" << kCrLf;
    out << "<Folder>" << kCrLf;
    QByteArray text;
    // The name and title come from outside, so they are escaped before they reach the document.
    AppendXmlEscaped(text, name);
    out.Indent(4) << "<name>" << text << "</name>" << kCrLf;
    text.resize(0);
    AppendXmlEscaped(text, title);
    out.Indent(4) << "<description>Kestrix Survey " << text << "</description>";
    out.Indent(4);
    WriteStyles(out);
    out << kCrLf;
    // This indentation comes before the first folder's "<Folder>".
    out.Indent(4);

    // Shared by both point passes, so offset lookups and string storage are reused from record to
    // record.
    UtcOffsets offsets;
    PointInfo info;

    // Warnings: records inside a survey that carry warnings.
    bool folderOpen = false;
    for (std::size_t i = 0; i < n; ++i, done += 1) {
        if (!step(i)) return false;
        // Records that start or end a survey are left out here even when they carry warnings,
        // because they get a circle in Markers instead.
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
        // Breaks are read from breakAfter rather than computed again. The visitor returns false
        // once the sink has failed, which stops the walk and the document.
        if (!ForEachSurveySegment(
                records, [&breakAfter](std::size_t i) { return bool(breakAfter[i]); },
                [&](const std::vector<std::uint32_t>& points, char mode) {
                    WriteLinePlacemark(out, records, points, mode);
                    return !out.Failed();
                }))
            return false;
        CloseFolder(out);
    }
    // The line pass counts as a single step of progress.
    done += 1;

    // Markers: the circles at the start and end of each survey, and every other record without
    // warnings.
    if (n > 0) {
        OpenFolder(out, "Markers");
        std::size_t survey = 0;
        for (std::size_t i = 0; i < n; ++i, done += 1) {
            if (!step(i)) return false;
            const bool start = isStart(i), end = isEnd(i);
            // The icon is chosen before the survey counter moves, so the start and end circles of
            // one survey share a colour.
            const char* icon = start || end ? kSurveyIcons[survey % 5] : "defaultIcon";
            if (end) ++survey;
            if (!start && !end && records[i].Warnings != 0) continue; // in the Warnings folder
            FillPointInfo(records[i], model, serial, generatorModel, info, offsets);
            // A survey of a single record is both start and end, so it gets two placemarks with
            // the same icon.
            if (start) WritePointPlacemark(out, icon, info);
            if (end) WritePointPlacemark(out, icon, info);
            if (!start && !end) WritePointPlacemark(out, icon, info);
            if (out.Failed()) return false;
        }
        CloseFolder(out);
    }

    // Flush writes what is still buffered and returns false if any write has failed.
    out << "</Folder>" << kCrLf << "</kml>";
    return out.Flush();
}

QByteArray AssembleKmlDocument(const LogData& data, const QString& name, const QString& title)
{
    // Collects the document in memory with a 64 KiB block and returns the buffer's bytes; the
    // writer's result is not examined.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    KmlSink sink(&buffer, 64 << 10); // a block no bigger than a small document needs
    AssembleKmlDocument(sink, data, name, title);
    return buffer.data();
}

QString SaveKmlFile(const QString& kmlFile, const std::function<bool(KmlSink&)>& write)
{
    // QSaveFile writes to a temporary file, and only commit replaces kmlFile, so cancelWriting
    // leaves any earlier file as it was.
    const QString folder = QFileInfo(kmlFile).absolutePath();
    if (!QDir().mkpath(folder)) return "The folder " + QDir::toNativeSeparators(folder) + " could not be created.";
    QSaveFile file(kmlFile);
    if (!OpenToSave(file)) return WriteFailureText(file);
    KmlSink sink(&file);
    // Flush runs only when write succeeded. A false from write while the sink has not failed
    // counts as a cancellation and is reported as "cancelled".
    const bool written = write(sink) && sink.Flush();
    if (!written) {
        file.cancelWriting();
        return sink.Failed() ? sink.ErrorString() : QStringLiteral("cancelled");
    }
    if (!file.commit()) return WriteFailureText(file);
    return {};
}

// ---------------------------------------------------------------------------------------------
// The export

ExportOutcome LogFileToKmlFile(const QString& logFile, const QString& kmlFile, const ExportProgress& progress)
{
    // Reading takes progress 0–40 and writing takes 40–100.
    ExportOutcome outcome;
    bool cancelled = false;
    // Maps a sub-step's percent into the range from to to: with part(40, 100), 50 is reported as
    // 70. Once the caller answers false, cancelled stays set, and every later call returns false
    // without asking again.
    const auto part = [&](int from, int to) -> ExportProgress {
        return [&, from, to](int percent) {
            if (progress && !progress(from + percent * (to - from) / 100)) cancelled = true;
            return !cancelled;
        };
    };

    // Supplies the Name and Title that head the document.
    const LogFileInfo info = ReadLogFile(logFile);
    LogData data;
    {
        QFile in(logFile);
        if (!in.open(QIODevice::ReadOnly)) {
            outcome.error = "The data file " + QDir::toNativeSeparators(logFile) + " could not be read: " + in.errorString();
            return outcome;
        }
        // A false from parsing, or an error left on the device, ends the export; cancelled tells
        // whether the caller asked for that.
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
    // the non-empty reason "cancelled".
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
