#pragma once
// KML export of a locator data file: the position records of the file become a KML 2.2 document
// of coloured survey lines, a point placemark per record (circle markers at the start and end of
// each survey, a caution icon where a record carries warnings) and a fixed block of styles.
//
// The data file is read once, line by line, into compact position records; the document is then
// written straight to the target through QSaveFile in document order (warnings, lines, markers),
// so an export of millions of records never holds its text whole and a failed write never
// destroys an earlier file.
#include "export/CsvKmlJob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QIODevice;

namespace kx {

class KmlSink;

// What the file name of a data file gives the document.
struct LogFileInfo {
    QString Path;
    QString Name;     // the file name without folder and extension
    QString Title;    // "Downloaded on ..." or "Recorded live on ..."
    QString DateText; // the creation stamp of the name, dd/mm/yyyy hh:nn:ss, or empty
};

// One record with a position, compact: the columns that the placemarks show are kept as stored.
struct LogRecord {
    enum Warning : std::uint8_t { WarnSwing = 1, WarnOverload = 2, WarnBlade = 4, WarnPaddle = 8, WarnSelfTest = 16 };

    std::int64_t Stamp = 0; // local date and time in seconds since 1 January 2000 00:00:00
    double Lat = 0;         // signed decimal degrees, north positive
    double Lon = 0;         // signed decimal degrees, east positive
    char Cols[20] = {};     // columns 13-32 as stored
    char Alarm = 0;         // column 56
    char AlarmSounding = 0; // column 57
    std::uint8_t Warnings = 0;

    char Mode() const { return Cols[0]; }
    char Freq() const { return Cols[1]; }
    QByteArrayView Bars() const { return {Cols + 2, 2}; }
    QByteArrayView Gain() const { return {Cols + 4, 3}; }
    char Sonde() const { return Cols[7]; } // the measurement type
    QByteArrayView Depth() const { return {Cols + 8, 3}; }
    int Swing() const;    // digit value of column 24, else 0
    int Overload() const; // digit value of column 25, else 0
    QByteArrayView Blade() const { return {Cols + 13, 3}; }
    QByteArrayView Paddle() const { return {Cols + 16, 3}; }
    char SelfTest() const { return Cols[19]; }

    QByteArray DateText() const; // dd/mm/yy
    QByteArray TimeText() const; // hh:nn:ss
    QDateTime DateTime() const;  // the local date and time
    QByteArray WarningsText() const; // "Swing! Overload! ..." each word followed by a blank, or empty
};

// The position records of a data file, in file order.
struct LogData {
    std::vector<LogRecord> Records;
    QString Model;  // from the identity line, or empty
    QString Serial; // from the identity line, or empty
    long long Skipped = 0; // record lines passed over: unreadable, impossible date or time, impossible position
    int Count() const { return int(Records.size()); }
};

// One vertex of a survey line.
struct SegmentPoint {
    double Lat = 0, Lon = 0;
    QByteArray DateText, TimeText;
};

// One coloured survey line.
struct SurveySegment {
    std::vector<SegmentPoint> Points;
    QByteArray Colour; // "#RRGGBB" of the operating mode
};

// The texts of one point placemark (UTF-8).
struct PointInfo {
    std::string ModeText, FreqText, BarsText, GainText, SondeText, DepthText, AlarmText;
    std::string Title, Subtitle, IsoDate, Point;
};

enum class LogLine { Position, NoPosition, Invalid };

class LogToKml {
public:
    // Reads the data file at logFile and writes the document to kmlFile, creating missing folders.
    // An earlier file at kmlFile stays untouched unless the new one is complete.
    ExportOutcome LogFileToKmlFile(const QString& logFile, const QString& kmlFile,
                                   const ExportProgress& progress = {});

    // Name, title and creation stamp from the path of a data file.
    static LogFileInfo ReadLogFile(const QString& path);
    // The position records of data file text read from a device, line by line (progress by bytes
    // read of `total`). False when the device fails.
    static bool ParseLogStream(QIODevice& in, LogData& data, const ExportProgress& progress = {},
                               qint64 total = 0);
    static LogData ParseLogText(const QByteArray& text);
    // One record line: Position fills `record`; NoPosition is a sound record without a position
    // (or too short to carry one); Invalid a line that fails the record line test or has an
    // impossible date, time or position.
    static LogLine ParseLogLine(QByteArrayView line, LogRecord& record);
    // ddmm.mmmmm with "N"/"S", or dddmm.mmmmm with "E"/"W", as signed decimal degrees. `valid`
    // is false for minutes of 60 or more, latitudes beyond 90 and longitudes beyond 180.
    static double PositionToDegrees(QByteArrayView position, char hemisphere, bool* valid = nullptr);

    // Lines of the surveys: cut at breaks and mode changes, thinned to about 1000 points a file.
    static std::vector<SurveySegment> SplitSurveySegments(const LogData& data);
    // The same segments as record indices, handed over one at a time.
    using SegmentVisitor = std::function<bool(const std::vector<std::uint32_t>& points, char mode)>;
    static bool ForEachSurveySegment(const std::vector<LogRecord>& records, const SegmentVisitor& visit);
    static bool IsSurveyBreak(const LogRecord& r1, const LogRecord& r2);
    static double DistanceKm(double lat1, double lon1, double lat2, double lon2);

    static QByteArray ColourForMode(char mode);
    static QByteArray LineStyleForColour(QByteArrayView colour);
    static QByteArray ModeNameForColour(QByteArrayView colour);

    // model and serial go into the subtitle as given (the writer passes them XML-escaped).
    static void MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial,
                              PointInfo& info);
    static PointInfo MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial);

    // A local date and time as UTC, "yyyy-mm-ddThh:nn:ss.000Z", with the offset from UTC that was
    // in force at that local time (daylight saving included).
    static QByteArray IsoUtcTimestamp(const QDateTime& local);

    // Writes the whole document for the data to the sink, in document order.
    static bool AssembleKmlDocument(KmlSink& out, const LogData& data, const QString& name,
                                    const QString& title, const ExportProgress& progress = {});
    static QByteArray AssembleKmlDocument(const LogData& data, const QString& name, const QString& title);

    // Creates the folders of kmlFile and writes the document through `write` into a QSaveFile,
    // committed only when everything was written. Empty on success, else the reason.
    static QString SaveKmlFile(const QString& kmlFile, const std::function<bool(KmlSink&)>& write);
};

} // namespace kx
