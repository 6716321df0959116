#include "export/KmlRecords.h"

#include "datafile/DataFile.h"
#include "export/CsvKmlRecord.h"
#include "records/LineTest.h"
#include "records/RecordFields.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>

namespace kx {

namespace {

int DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// A locator record with every column, the GPS field and both alarm columns.
constexpr qsizetype kFullLocatorLine = 57;

void AppendTwo(std::string& out, int v)
{
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dates and times of a stamp

void AppendStampDate(std::string& out, std::int64_t stamp)
{
    int day, month, year;
    records::DayFromNumber(records::DayNumberOfStamp(stamp), &day, &month, &year);
    AppendTwo(out, day);
    out.push_back('/');
    AppendTwo(out, month);
    out.push_back('/');
    AppendTwo(out, year % 100);
}

void AppendStampTime(std::string& out, std::int64_t stamp)
{
    const int secs = records::SecondOfDayOfStamp(stamp);
    AppendTwo(out, secs / 3600);
    out.push_back(':');
    AppendTwo(out, secs / 60 % 60);
    out.push_back(':');
    AppendTwo(out, secs % 60);
}

void AppendIsoUtc(std::string& out, std::int64_t utcStamp)
{
    int day, month, year;
    records::DayFromNumber(records::DayNumberOfStamp(utcStamp), &day, &month, &year);
    AppendTwo(out, year / 100);
    AppendTwo(out, year % 100);
    out.push_back('-');
    AppendTwo(out, month);
    out.push_back('-');
    AppendTwo(out, day);
    out.push_back('T');
    AppendStampTime(out, utcStamp);
    out.append(".000Z");
}

QDateTime LocalDateTimeOfStamp(std::int64_t stamp)
{
    int day, month, year;
    records::DayFromNumber(records::DayNumberOfStamp(stamp), &day, &month, &year);
    const int secs = records::SecondOfDayOfStamp(stamp);
    return QDateTime(QDate(year, month, day), QTime(secs / 3600, secs / 60 % 60, secs % 60), Qt::LocalTime);
}

// ---------------------------------------------------------------------------------------------
// LogRecord

int LogRecord::Swing() const { return DigitValue(Cols[11]); }
int LogRecord::Overload() const { return DigitValue(Cols[12]); }

QByteArray LogRecord::DateText() const
{
    std::string s;
    AppendStampDate(s, Stamp);
    return QByteArray::fromStdString(s);
}

QByteArray LogRecord::TimeText() const
{
    std::string s;
    AppendStampTime(s, Stamp);
    return QByteArray::fromStdString(s);
}

QDateTime LogRecord::DateTime() const { return LocalDateTimeOfStamp(Stamp); }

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

// Compact: one of these per position is all an export holds of the data file.
static_assert(sizeof(LogRecord) <= 48);

// ---------------------------------------------------------------------------------------------
// Reading

LogFileInfo ReadLogFile(const QString& path)
{
    LogFileInfo info;
    info.Path = path;
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf('.');
    info.Name = dot > 0 ? fileName.left(dot) : fileName;
    const QString& name = info.Name;

    // The creation stamp: the 14 digits ddmmyyyyhhnnss between the last "[" and the last "]".
    const qsizetype open = name.lastIndexOf('[');
    if (open >= 0) {
        const qsizetype close = name.lastIndexOf(']');
        const QString s = close > open ? name.mid(open + 1, close - open - 1) : name.mid(open + 1);
        info.DateText = s.mid(0, 2) + "/" + s.mid(2, 2) + "/" + s.mid(4, 4) + " " + s.mid(8, 2) + ":" + s.mid(10, 2) +
                        ":" + s.mid(12, 2);
    }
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

double PositionToDegrees(QByteArrayView position, char hemisphere, bool* valid)
{
    const records::PositionPart part = records::PositionPart{position, hemisphere, 2}.ByHemisphere();
    if (valid) *valid = part.Usable();
    return part.Read().value;
}

LogLine ParseLogLine(QByteArrayView line, LogRecord& r)
{
    if (!records::IsLocatorRecordLine(line)) return LogLine::Invalid;
    const std::int64_t stamp = records::DecodeDateTime(line).Stamp();
    if (stamp < 0) return LogLine::Invalid;
    // Only a record written in full, alarm columns included, is read for a position.
    if (line.size() < kFullLocatorLine) return LogLine::NoPosition;
    const records::GpsField gps = records::DecodeGpsField(line);
    // Each part is read as its letter says it is (a latitude for "N" and "S"); a part that is no
    // position leaves the record out, counted.
    const records::PositionPart latPart = gps.latitude.ByHemisphere(), lonPart = gps.longitude.ByHemisphere();
    if (!latPart.Usable() || !lonPart.Usable()) return LogLine::Invalid;
    const records::PositionReading lat = latPart.Read(), lon = lonPart.Read();
    if (lat.value == 0 && lon.value == 0) return LogLine::NoPosition;
    // A position whose letters do not belong to their parts (a line shifted by a character) would
    // put a longitude into the latitude: it is no position.
    if (!gps.LettersInPlace()) return LogLine::Invalid;

    r.Stamp = stamp;
    r.Lat = lat.value;
    r.Lon = lon.value;
    std::copy(line.data() + 12, line.data() + 32, r.Cols);
    r.Alarm = line.size() > 55 ? line[55] : '\0';
    r.AlarmSounding = line.size() > 56 ? line[56] : '\0';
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

bool ParseLogStream(QIODevice& in, LogData& data, const ExportProgress& progress, qint64 total)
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
        case LogLine::Invalid: data.Skipped += !records::IsEmptyLine(line); break;
        default: break;
        }
        if ((++count & 0xFFFF) == 0 && progress && total > 0 && !progress(int(in.pos() * 100 / total))) return false;
    }
    return true;
}

LogData ParseLogText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    LogData data;
    ParseLogStream(buffer, data);
    return data;
}

} // namespace kx
