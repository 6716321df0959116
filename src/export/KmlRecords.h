#pragma once
// What the KML export reads of a locator data file: the name and title its file name gives, and
// its position records, each kept compact, in file order. The file is streamed once, line by
// line; the record fields are decoded by records/RecordFields.h.
#include "export/CsvKmlJob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QIODevice;

namespace kx {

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

// dd/mm/yy and hh:nn:ss of a stamp (seconds since 1 January 2000), appended.
void AppendStampDate(std::string& out, std::int64_t stamp);
void AppendStampTime(std::string& out, std::int64_t stamp);
// yyyy-mm-ddThh:nn:ss.000Z of a UTC stamp (the KML time stamps).
void AppendIsoUtc(std::string& out, std::int64_t utcStamp);
// A stamp as a local date and time (invalid inside the gap of a clock change).
QDateTime LocalDateTimeOfStamp(std::int64_t stamp);

// The position records of a data file, in file order.
struct LogData {
    std::vector<LogRecord> Records;
    QString Model;  // from the identity line, or empty
    QString Serial; // from the identity line, or empty
    long long Skipped = 0; // record lines passed over: unreadable, impossible date or time, impossible position
    int Count() const { return int(Records.size()); }
};

enum class LogLine { Position, NoPosition, Invalid };

// Name, title and creation stamp from the path of a data file.
LogFileInfo ReadLogFile(const QString& path);

// One record line: Position fills `record`; NoPosition is a sound record without a position
// (or shorter than the 57 characters of a full record, which the KML never reads a position
// from); Invalid a line that fails the record line test or has an impossible date, time or
// position.
LogLine ParseLogLine(QByteArrayView line, LogRecord& record);

// One part of the position field as the KML reads it: ddmm.mmmmm when the letter is "N" or "S",
// else dddmm.mmmmm, as signed decimal degrees. `valid` is false when the part is no position
// (PositionPart::Usable: degrees not all digits, minutes not digits with at most one point, minutes
// of 60 or more, latitudes beyond 90 and longitudes beyond 180).
double PositionToDegrees(QByteArrayView position, char hemisphere, bool* valid = nullptr);

// The position records of data file text read from a device, line by line (progress by bytes
// read of `total`). False when the device fails.
bool ParseLogStream(QIODevice& in, LogData& data, const ExportProgress& progress = {}, qint64 total = 0);
LogData ParseLogText(const QByteArray& text);

} // namespace kx
