#pragma once
// CSV export of a locator data file: the device identity, a header line, one row per record with
// the record's columns as readable fields, and a closing end-mark line. Plain 8-bit text with
// CR LF line ends; a field holding a comma, a quote or a line end is quoted as RFC 4180 says.
//
// The data file is read whole into memory, cut at line ends into pieces that are formatted in
// parallel, and the pieces' rows are written in file order through QSaveFile, so a failed or
// cancelled export never leaves half a file nor destroys an earlier one.
#include "export/CsvKmlJob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kx {

inline constexpr char kCsvHeader[] =
    "Date,Time,Mode,GenModeFrequency,Bargraph,SensitivityLevel,MeasurementType,Depth,SwingWarning,Overload,"
    "BladeAngleSign,BladeAngle,PaddleAngleSign,PaddleAngle,SelfTest,Lat,N/SIndicator,Long,E/W Indicator,"
    "Alarm Zone Depth,Alarm Zone Active";

// Where a column's field starts in every row, counted from the header: the columns before it must
// all be written in a fixed width (Date "DD/MM/YY", Time "HH:MM:SS"); npos when one is not, or
// when the header has no such column. (Plain loops: GCC's string_view search is no constant
// expression in the sanitizer build.)
constexpr std::size_t CsvFixedFieldStart(std::string_view column)
{
    constexpr std::size_t kNone = std::string_view::npos;
    const auto same = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    };
    const std::string_view header = kCsvHeader;
    std::size_t from = 0, at = 0;
    while (from <= header.size()) {
        std::size_t to = from;
        while (to < header.size() && header[to] != ',') ++to;
        const std::string_view name = header.substr(from, to - from);
        if (same(name, column)) return at;
        if (same(name, "Date")) at += std::string_view("DD/MM/YY").size() + 1;
        else if (same(name, "Time")) at += std::string_view("HH:MM:SS").size() + 1;
        else return kNone;
        from = to + 1;
    }
    return kNone;
}

// Appends one field: as it is, or between double quotes with its quotes doubled when it holds a
// comma, a double quote, a carriage return or a line feed.
void AppendCsvField(std::string& out, QByteArrayView field);

// The decimal degrees field of a position part: the degree characters as written, then the
// minutes as a fraction of a degree without its leading "0" ("51" and "30.00000" give "51.5").
QByteArray CsvDegrees(QByteArrayView degrees, QByteArrayView minutes, bool longitude);
void AppendCsvDegrees(std::string& out, QByteArrayView degrees, QByteArrayView minutes, bool longitude);

// The row of one record line; false when the line is no record (it fails the line test). Every
// record line gets its row: date and time as stored, however impossible, a position field from its
// digits (empty where the part is no position, PositionPart::Usable), an unknown frequency code as
// an empty field and a measurement code that is no digit as stored. AppendCsvRow adds the row with
// its CR LF to `out` (nothing when false). A record without a mode of its own keeps the Mode of
// the row written before it: `mode` holds that row's Mode letter (0 before the first row) and takes
// this row's. MakeCsvRow makes a row as the first of a file.
bool AppendCsvRow(QByteArrayView line, bool generatorModel, std::string& out, char& mode);
bool MakeCsvRow(QByteArrayView line, bool generatorModel, QByteArray& row);

// Writes the CSV file of a locator data file. Lines that are no records are left out and counted
// in `skipped`.
ExportOutcome WriteLocatorCsv(const QString& dataFile, const QString& csvFile, const ExportProgress& progress = {});

// The "Export current as CSV" command: asks for the folder and prepares the export of the
// request's data file, named after it; nothing when the dialog is cancelled or the file is a
// transmitter's or signal generator's (WriteTransmitterCsv says so at once, with no dialog).
std::optional<ExportTask> ExportCurrentFileAsCsv(const ExportRequest& request);
void WriteTransmitterCsv();

} // namespace kx
