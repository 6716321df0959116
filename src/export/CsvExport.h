#pragma once
// CSV export of a locator data file: the device identity, a header line, one row per record with
// the record's columns as readable fields, and a closing end-mark line. Plain 8-bit text with
// CR LF line ends; a field holding a comma, a quote or a line end is quoted as RFC 4180 says.
//
// The data file is read once, line by line, and the rows go straight to the target through
// QSaveFile, so a failed or cancelled export never leaves half a file nor destroys an earlier one.
#include "export/CsvKmlJob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>

namespace kx {

inline constexpr char kCsvHeader[] =
    "Date,Time,Mode,GenModeFrequency,Bargraph,SensitivityLevel,MeasurementType,Depth,SwingWarning,Overload,"
    "BladeAngleSign,BladeAngle,PaddleAngleSign,PaddleAngle,SelfTest,Lat,N/SIndicator,Long,E/W Indicator,"
    "Alarm Zone Depth,Alarm Zone Active";

// Appends one field: as it is, or between double quotes with its quotes doubled when it holds a
// comma, a double quote, a carriage return or a line feed.
void AppendCsvField(std::string& out, QByteArrayView field);

// The decimal degrees field of a position part: the degree characters as written, then the
// minutes as a fraction of a degree without its leading "0" ("51" and "30.00000" give "51.5").
QByteArray CsvDegrees(QByteArrayView degrees, QByteArrayView minutes, bool longitude);
void AppendCsvDegrees(std::string& out, QByteArrayView degrees, QByteArrayView minutes, bool longitude);

// The row of one record line; false when the line is no sound record (failing the line test, an
// impossible date, time or position, or a frequency or measurement code that is not a digit).
// AppendCsvRow adds the row with its CR LF to `out` (nothing when false). A record without a mode
// of its own keeps the Mode of the row written before it: `mode` holds that row's Mode letter (0
// before the first row) and takes this row's. MakeCsvRow makes a row as the first of a file.
bool AppendCsvRow(QByteArrayView line, bool generatorModel, std::string& out, char& mode);
bool MakeCsvRow(QByteArrayView line, bool generatorModel, QByteArray& row);

// Writes the CSV file of a locator data file. Rows of unsound record lines are left out and
// counted in `skipped`.
ExportOutcome WriteLocatorCsv(const QString& dataFile, const QString& csvFile, const ExportProgress& progress = {});

// The "Export current as CSV" command: asks for the folder and prepares the export of the
// request's data file, named after it; nothing when the dialog is cancelled or the file is a
// transmitter's or signal generator's (WriteTransmitterCsv says so at once, with no dialog).
std::optional<ExportTask> ExportCurrentFileAsCsv(const ExportRequest& request);
void WriteTransmitterCsv();

} // namespace kx
