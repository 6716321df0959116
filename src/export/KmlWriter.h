#pragma once
// The KML document of a locator data file: a KML 2.2 document of coloured survey lines
// (KmlSegments.h), a point placemark per position record (circle markers at the start and end of
// each survey, a caution icon where a record carries warnings) and a fixed block of styles.
//
// The data file is read once into compact position records (KmlRecords.h); the document is then
// written straight to the target through QSaveFile in document order (warnings, lines, markers),
// so an export of millions of records never holds its text whole and a failed write never
// destroys an earlier file.
#include "export/CsvKmlJob.h"
#include "export/KmlRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

namespace kx {

class KmlSink;

// The texts of one point placemark (UTF-8).
struct PointInfo {
    std::string ModeText, FreqText, BarsText, GainText, SondeText, DepthText, AlarmText;
    std::string Title, Subtitle, IsoDate, Point;
};

// model and serial go into the subtitle as given (the writer passes them XML-escaped).
void MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial, PointInfo& info);
PointInfo MakePointInfo(const LogRecord& record, QByteArrayView model, QByteArrayView serial);

// A local date and time as UTC, "yyyy-mm-ddThh:nn:ss.000Z", with the offset from UTC that was in
// force at that local time (daylight saving included).
QByteArray IsoUtcTimestamp(const QDateTime& local);

// The line style and the description of a survey line's colour (ColourForMode).
QByteArray LineStyleForColour(QByteArrayView colour);
QByteArray ModeNameForColour(QByteArrayView colour);

// Writes the whole document for the data to the sink, in document order.
bool AssembleKmlDocument(KmlSink& out, const LogData& data, const QString& name, const QString& title,
                         const ExportProgress& progress = {});
QByteArray AssembleKmlDocument(const LogData& data, const QString& name, const QString& title);

// Creates the folders of kmlFile and writes the document through `write` into a QSaveFile,
// committed only when everything was written. Empty on success, else the reason.
QString SaveKmlFile(const QString& kmlFile, const std::function<bool(KmlSink&)>& write);

// Reads the data file at logFile and writes the document to kmlFile, creating missing folders.
// An earlier file at kmlFile stays untouched unless the new one is complete.
ExportOutcome LogFileToKmlFile(const QString& logFile, const QString& kmlFile, const ExportProgress& progress = {});

} // namespace kx
