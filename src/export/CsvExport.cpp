#include "export/CsvExport.h"

#include "core/AppState.h"
#include "core/NumberFormat.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "export/CsvKmlRecord.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kx {

namespace {

const QString kCsvFilter = QStringLiteral("csv (*.csv)");

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Columns first..first+width-1 (from 1), clipped to the line.
QByteArrayView Cols(QByteArrayView line, int first, int width)
{
    const qsizetype from = first - 1;
    if (from >= line.size()) return {};
    return line.sliced(from, std::min<qsizetype>(width, line.size() - from));
}

QString PlainCount(long long n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1String(n == 1 ? one : many);
}

} // namespace

void AppendCsvField(QByteArray& out, QByteArrayView field)
{
    bool quote = false;
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(field);
        return;
    }
    out.append('"');
    for (char c : field) {
        if (c == '"') out.append('"');
        out.append(c);
    }
    out.append('"');
}

QByteArray CsvDegrees(QByteArrayView degrees, QByteArrayView minutes, bool longitude)
{
    const double m = LeadingNumber(minutes);
    QByteArray fraction;
    if (m != 0) {
        fraction = FormatPlain(m / 60.0);
        if (fraction.startsWith("0.")) fraction.remove(0, 1);
    }
    QByteArray out;
    if (longitude && degrees == "000") {
        out = "0";
        out += m != 0 ? fraction : QByteArray("0");
        return out;
    }
    out = degrees.toByteArray();
    if (m != 0) out += fraction;
    else if (LeadingNumber(degrees) == 0) out += '0';
    return out;
}

bool MakeCsvRow(QByteArrayView line, bool generatorModel, QByteArray& row)
{
    if (!IsRecordLine(line) || RecordStamp(line) < 0) return false;
    const char freq = line[13], measurement = line[19];
    if (!IsDigit(freq) || !IsDigit(measurement)) return false;
    const bool type2 = line.size() > 48;
    if (type2) {
        bool latOk = false, lonOk = false;
        PositionPartDegrees(Cols(line, 33, 2), Cols(line, 35, 8), 90, &latOk);
        PositionPartDegrees(Cols(line, 44, 3), Cols(line, 47, 8), 180, &lonOk);
        if (!latOk || !lonOk) return false;
    }

    row.resize(0);
    const auto field = [&row](QByteArrayView f) {
        AppendCsvField(row, f);
        row.append(',');
    };
    row.append(line.sliced(0, 2)).append('/').append(line.sliced(2, 2)).append('/').append(line.sliced(4, 2)).append(',');
    row.append(line.sliced(6, 2)).append(':').append(line.sliced(8, 2)).append(':').append(line.sliced(10, 2)).append(',');
    switch (line[12]) {
    case '0': row.append('P'); break;
    case '1': row.append('R'); break;
    case '2': row.append(generatorModel ? 'G' : 'T'); break;
    case '3': row.append('A'); break;
    default: break; // no mode of its own
    }
    row.append(',');
    field(GenFreqText(type2 ? 2 : 1, freq));
    field(Cols(line, 15, 2));
    field(Cols(line, 17, 3));
    static const char* const kMeasurement[] = {"None", "Line", "Sonde", "Current"};
    if (measurement <= '3') field(kMeasurement[measurement - '0']);
    else field(line.sliced(19, 1));
    field(Cols(line, 21, 3));
    field(Cols(line, 24, 1));
    field(Cols(line, 25, 1));
    field(Cols(line, 26, 1));
    field(Cols(line, 27, 2));
    field(Cols(line, 29, 1));
    field(Cols(line, 30, 2));
    field(Cols(line, 32, 1));
    if (type2) {
        field(CsvDegrees(Cols(line, 33, 2), Cols(line, 35, 8), false));
        field(Cols(line, 43, 1));
        field(CsvDegrees(Cols(line, 44, 3), Cols(line, 47, 8), true));
        field(Cols(line, 55, 1));
        field(Cols(line, 56, 1));
        AppendCsvField(row, Cols(line, 57, 1));
    } else {
        row.append("0,,0,,,"); // a record without the position and alarm columns
    }
    row.append("\r\n");
    return true;
}

ExportOutcome WriteLocatorCsv(const QString& dataFile, const QString& csvFile, const ExportProgress& progress)
{
    ExportOutcome outcome;
    const QString dataName = QDir::toNativeSeparators(dataFile);
    QFile in(dataFile);
    if (!in.open(QIODevice::ReadOnly)) {
        outcome.error = "The data file " + dataName + " could not be read: " + in.errorString();
        return outcome;
    }
    const qint64 total = in.size();
    LineReader lines(&in);
    QString headerLine;
    if (!lines.ReadHeaderLine(headerLine)) {
        outcome.error = "The data file " + dataName + " holds no identity line.";
        return outcome;
    }
    const DataFileHeader header = ParseDataFileHeader(headerLine);
    if (!header.hasIdentity) {
        outcome.error = "The identity line of the data file " + dataName + " does not name user, model and serial number.";
        return outcome;
    }
    const bool generatorModel = IsGeneratorModelBytes(header.model.toLatin1());

    QSaveFile out(csvFile);
    if (!out.open(QIODevice::WriteOnly)) {
        outcome.error = "The CSV file " + QDir::toNativeSeparators(csvFile) + " could not be created: " + out.errorString();
        return outcome;
    }
    QByteArray buf;
    buf.reserve((1 << 20) + 4096);
    AppendCsvField(buf, header.user.toLatin1());
    buf.append(',');
    AppendCsvField(buf, header.model.toLatin1());
    buf.append(',');
    AppendCsvField(buf, header.serialNo.toLatin1());
    buf.append("\r\n").append(kCsvHeader).append("\r\n");

    bool failed = false;
    const auto flush = [&] {
        if (!failed && out.write(buf) != buf.size()) failed = true;
        buf.resize(0);
    };
    QByteArray line, row;
    long long count = 0;
    while (lines.ReadLine(line)) {
        if (MakeCsvRow(line, generatorModel, row)) {
            buf.append(row);
            ++outcome.written;
        } else {
            ++outcome.skipped;
        }
        if (buf.size() >= (1 << 20)) {
            flush();
            if (failed) break;
        }
        if ((++count & 0xFFFF) == 0 && progress && total > 0 && !progress(int(in.pos() * 100 / total))) {
            out.cancelWriting();
            outcome.cancelled = true;
            return outcome;
        }
    }
    buf.append("\x1A\r\n");
    flush();
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        outcome.error = "The data file " + dataName + " could not be read to its end: " + in.errorString();
        return outcome;
    }
    if (failed || !out.commit()) {
        outcome.error = "The CSV file " + QDir::toNativeSeparators(csvFile) + " could not be written: " + out.errorString();
        if (failed) out.cancelWriting();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

void WriteTransmitterCsv()
{
    const AppState& a = App();
    if (!Svc().dialogs->SaveFile(QString(), a.CSVPath, "." + a.DataFileName + ".csv", kCsvFilter)) return;
    Svc().prompter->Message("Not currently available for the Transmitter/TKW in this version. Available soon.");
}

std::optional<ExportTask> ExportCurrentFileAsCsv()
{
    const AppState& a = App();
    const QString dataName = a.DataFileName;
    const auto chosen = Svc().dialogs->SaveFile(QString(), a.CSVPath, dataName + ".csv", kCsvFilter);
    if (!chosen) return std::nullopt;
    // Only the folder of the choice counts: the export is named after the data file.
    const QString folder = QFileInfo(*chosen).absolutePath() + "/";
    const QString dataFile = CurrentDataFilePath();

    // The kind comes from the file's own identity line.
    {
        DataFileIn in(dataFile);
        QString header;
        if (in.IsOpen() && in.Lines().ReadHeaderLine(header)) {
            const DataFileHeader h = ParseDataFileHeader(header);
            if (h.isTransmitter || h.isSignalGenerator) {
                WriteTransmitterCsv();
                return std::nullopt;
            }
        }
    }

    ExportTask task;
    task.caption = QStringLiteral("Exporting the CSV file...");
    task.target = folder + dataName + ".csv";
    task.work = [dataFile, target = task.target](const ExportProgress& progress) {
        return WriteLocatorCsv(dataFile, target, progress);
    };
    task.report = [folder](const ExportOutcome& o) {
        if (o.cancelled) return;
        if (!o.ok) {
            Svc().prompter->Message("The CSV file was not saved.\r\n" + o.error, {}, Icon::Warning);
            return;
        }
        QString text = "CSV file succesfully saved to:\r\n" + QDir::toNativeSeparators(folder);
        if (o.skipped > 0)
            text += "\r\n\r\n" + PlainCount(o.skipped, " record line could not be read and was left out.",
                                            " record lines could not be read and were left out.");
        Svc().prompter->Message(text, {}, Icon::Information);
    };
    return task;
}

} // namespace kx
