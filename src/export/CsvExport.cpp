#include "export/CsvExport.h"

#include "core/BigMemory.h"
#include "core/NumberFormat.h"
#include "core/Parallel.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "export/CsvKmlRecord.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"
#include "records/LineTest.h"
#include "records/LocatorRecord.h"
#include "records/RecordFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <vector>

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

} // namespace

void AppendCsvField(std::string& out, QByteArrayView field)
{
    bool quote = false;
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out.append(field.data(), size_t(field.size()));
        return;
    }
    out.push_back('"');
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

namespace {

// The degrees field from the degree characters as written and the minutes as read.
void AppendDegreesText(std::string& out, QByteArrayView degrees, const records::LeadNumber& minutes, bool longitude)
{
    const double m = minutes.ToDouble();
    const auto fraction = [&out, &minutes] {
        // m / 60 from the minutes' digits, exact to the 15th significant digit; below 1: "0.5020575"
        const QByteArray f = FormatQuotientPlain(minutes.mantissa, minutes.decimals, 60);
        out.append(f.startsWith("0.") ? f.constData() + 1 : f.constData());
    };
    if (longitude && degrees == "000") {
        out.push_back('0');
        if (m != 0) fraction();
        else out.push_back('0');
        return;
    }
    out.append(degrees.data(), size_t(degrees.size()));
    if (m != 0) fraction();
    else if (records::ReadLeadNumber(degrees).ToDouble() == 0) out.push_back('0');
}

} // namespace

void AppendCsvDegrees(std::string& out, QByteArrayView degrees, QByteArrayView minutes, bool longitude)
{
    AppendDegreesText(out, degrees, records::ReadLeadNumber(minutes), longitude);
}

QByteArray CsvDegrees(QByteArrayView degrees, QByteArrayView minutes, bool longitude)
{
    std::string out;
    AppendCsvDegrees(out, degrees, minutes, longitude);
    return QByteArray::fromStdString(out);
}

namespace {

// The Lat or Long field of a type-2 line, from the digits as written; empty when the part is no
// position (PositionPart::Usable): the N/S and E/W fields still show the letters stored.
void AppendPositionField(std::string& out, const records::PositionPart& part, bool longitude)
{
    if (!part.Usable()) return;
    AppendDegreesText(out, part.DegreeText(), part.Read().minutes, longitude);
}

} // namespace

bool AppendCsvRow(QByteArrayView line, bool generatorModel, std::string& out, char& mode)
{
    // Every record line gets its row, whatever its fields hold.
    if (!records::IsLocatorRecordLine(line)) return false;
    const int freq = records::DecodeFrequency(line[13]);
    const char measurement = line[19];
    const bool type2 = records::LocatorRecordType(line) == 2;

    static const auto kFreq = [] {
        std::array<std::array<QByteArray, 10>, 2> t;
        for (int type = 1; type <= 2; ++type)
            for (int c = 0; c < 10; ++c) t[type - 1][c] = GenFreqText(type, char('0' + c));
        return t;
    }();
    static const auto kMeasurement = [] {
        std::array<QByteArray, 10> t;
        for (int c = 0; c < 10; ++c) t[c] = records::MeasurementName(char('0' + c)).toLatin1();
        t[0] = "None"; // the spreadsheet's word for no measurement
        return t;
    }();

    const char* p = line.data();
    const auto raw = [&out, line](int first, int width) {
        const QByteArrayView f = Cols(line, first, width);
        out.append(f.data(), size_t(f.size()));
        out.push_back(',');
    };
    out.append(p, 2).append(1, '/').append(p + 2, 2).append(1, '/').append(p + 4, 2).append(1, ',');
    out.append(p + 6, 2).append(1, ':').append(p + 8, 2).append(1, ':').append(p + 10, 2).append(1, ',');
    switch (records::DecodeMode(line[12])) {
    case records::LocatorMode::Power: mode = 'P'; break;
    case records::LocatorMode::Radio: mode = 'R'; break;
    case records::LocatorMode::Transmitter: mode = generatorModel ? 'G' : 'T'; break;
    case records::LocatorMode::AllScan: mode = 'A'; break;
    default: break; // no mode of its own: the row before's
    }
    if (mode) out.push_back(mode);
    out.push_back(',');
    if (freq >= 0) {
        const QByteArray& f = kFreq[type2 ? 1 : 0][freq];
        out.append(f.constData(), size_t(f.size()));
    }
    out.push_back(',');
    raw(15, 2);
    raw(17, 3);
    if (IsDigit(measurement)) {
        const QByteArray& mt = kMeasurement[measurement - '0'];
        out.append(mt.constData(), size_t(mt.size()));
    } else {
        out.push_back(measurement);
    }
    out.push_back(',');
    raw(21, 3);
    raw(24, 1);
    raw(25, 1);
    raw(26, 1);
    raw(27, 2);
    raw(29, 1);
    raw(30, 2);
    raw(32, 1);
    if (type2) {
        const records::GpsField gps = records::DecodeGpsField(line);
        AppendPositionField(out, gps.latitude, false);
        out.push_back(',');
        raw(43, 1);
        AppendPositionField(out, gps.longitude, true);
        out.push_back(',');
        raw(55, 1);
        raw(56, 1);
        const QByteArrayView active = Cols(line, 57, 1);
        out.append(active.data(), size_t(active.size()));
    } else {
        out.append("0,,0,,,"); // a record without the position and alarm columns
    }
    out.append("\r\n");
    return true;
}

bool MakeCsvRow(QByteArrayView line, bool generatorModel, QByteArray& row)
{
    std::string out;
    char mode = 0;
    const bool ok = AppendCsvRow(line, generatorModel, out, mode);
    row = QByteArray::fromStdString(out);
    return ok;
}

namespace {

// The pieces of a file are made at once, so a piece cannot know the Mode its first rows keep from
// the piece before: until its own first row with a mode, such rows get a stand-in byte (no record
// line holds it), which the writer replaces in file order.
constexpr char kModeFromBefore = '\x01';
// Where the Mode field of a row starts, from the header.
constexpr std::size_t kModeField = CsvFixedFieldStart("Mode");
static_assert(kModeField != std::string_view::npos, "the Mode field must follow fixed-width fields only");

struct CsvPiece {
    std::string text;
    long long written = 0, skipped = 0;
    std::vector<std::size_t> fromBefore; // where the stand-ins lie in text
    char lastMode = 0;                   // the Mode of the piece's last row with one, 0 if none
};

void FormatPiece(QByteArrayView piece, bool generatorModel, CsvPiece& out)
{
    out.text.clear();
    out.written = out.skipped = 0;
    out.fromBefore.clear();
    out.text.reserve(size_t(piece.size()) * 3 / 2);
    MemoryLineReader lines(piece);
    qsizetype offset = 0, length = 0;
    char mode = kModeFromBefore;
    while (lines.ReadLine(offset, length)) {
        const std::size_t rowStart = out.text.size();
        if (AppendCsvRow(piece.sliced(offset, length), generatorModel, out.text, mode)) {
            ++out.written;
            if (mode == kModeFromBefore) out.fromBefore.push_back(rowStart + kModeField);
        } else if (!records::IsEmptyLine(piece.sliced(offset, length))) {
            ++out.skipped;
        }
    }
    out.lastMode = mode == kModeFromBefore ? 0 : mode;
}

// Puts the Mode of the rows before in place of the piece's stand-ins: the letter, or nothing
// before the file's first row with a mode.
void ResolvePiece(CsvPiece& piece, char& mode)
{
    if (!piece.fromBefore.empty()) {
        std::string& t = piece.text;
        if (mode) {
            for (std::size_t at : piece.fromBefore) t[at] = mode;
        } else {
            const auto end = t.begin() + std::ptrdiff_t(piece.fromBefore.back() + 1);
            t.erase(std::remove(t.begin(), end, kModeFromBefore), end);
        }
    }
    if (piece.lastMode) mode = piece.lastMode;
}

} // namespace

ExportOutcome WriteLocatorCsv(const QString& dataFile, const QString& csvFile, const ExportProgress& progress)
{
    ExportOutcome outcome;
    const QString dataName = QDir::toNativeSeparators(dataFile);
    FileBytes file;
    QString reason;
    switch (file.Load(dataFile, &reason)) {
    case FileBytes::Result::Ok: break;
    case FileBytes::Result::NotOpened:
        outcome.error = "The data file " + dataName + " could not be read: " + reason;
        return outcome;
    case FileBytes::Result::NotRead:
        outcome.error = "The data file " + dataName + " could not be read to its end: " + reason;
        return outcome;
    }
    const QByteArrayView bytes = file.View();

    MemoryLineReader lines(bytes);
    qsizetype offset = 0, length = 0;
    if (!lines.ReadHeaderLine(offset, length)) {
        outcome.error = "The data file " + dataName + " holds no identity line.";
        return outcome;
    }
    const DataFileHeader header = ParseDataFileHeader(bytes.sliced(offset, length));
    if (!header.hasIdentity) {
        outcome.error = "The identity line of the data file " + dataName + " does not name user, model and serial number.";
        return outcome;
    }
    const bool generatorModel = IsGeneratorModelBytes(header.model.toLatin1());

    QSaveFile out(csvFile);
    if (!OpenToSave(out)) {
        outcome.error =
            "The CSV file " + QDir::toNativeSeparators(csvFile) + " could not be created: " + WriteFailureText(out);
        return outcome;
    }
    std::string head;
    AppendCsvField(head, header.user.toLatin1());
    head.push_back(',');
    AppendCsvField(head, header.model.toLatin1());
    head.push_back(',');
    AppendCsvField(head, header.serialNo.toLatin1());
    head.append("\r\n").append(kCsvHeader).append("\r\n");
    bool failed = !WriteAll(out, head);

    // The rows are made a round of pieces at a time, one piece per core, and written in file
    // order; while one round is written the next is made.
    const std::vector<QByteArrayView> pieces = CutRecordBytes(bytes.sliced(lines.Position()), 1 << 20);
    const std::size_t perRound = ParallelCores();
    const std::size_t rounds = (pieces.size() + perRound - 1) / perRound;
    std::vector<CsvPiece> made(perRound), writing(perRound);
    char mode = 0; // the Mode of the last row written
    const auto makeRound = [&](std::size_t r) {
        const std::size_t first = r * perRound, count = std::min(perRound, pieces.size() - first);
        ForEachPart(count, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i) FormatPiece(pieces[first + i], generatorModel, made[i]);
        });
    };
    if (rounds > 0) makeRound(0);
    for (std::size_t r = 0; r < rounds && !failed; ++r) {
        std::swap(made, writing);
        std::thread next;
        if (r + 1 < rounds) next = std::thread(makeRound, r + 1);
        const std::size_t first = r * perRound, count = std::min(perRound, pieces.size() - first);
        for (std::size_t i = 0; i < count && !failed; ++i) {
            ResolvePiece(writing[i], mode);
            const std::string& t = writing[i].text;
            failed = !WriteAll(out, t);
            outcome.written += writing[i].written;
            outcome.skipped += writing[i].skipped;
        }
        const QByteArrayView& last = pieces[first + count - 1];
        const qint64 done = qint64(last.data() + last.size() - bytes.data());
        const bool cancel = !failed && progress && !progress(int(done * 100 / std::max<qint64>(1, bytes.size())));
        if (next.joinable()) next.join();
        if (cancel) {
            out.cancelWriting();
            outcome.cancelled = true;
            return outcome;
        }
    }
    if (!failed) failed = !WriteAll(out, "\x1A\r\n");
    if (failed || !out.commit()) {
        outcome.error = "The CSV file " + QDir::toNativeSeparators(csvFile) + " could not be written: " + WriteFailureText(out);
        if (failed) out.cancelWriting();
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

void WriteTransmitterCsv()
{
    Svc().prompter->Message("Not currently available for the Transmitter/TKW in this version. Available soon.");
}

std::optional<ExportTask> ExportCurrentFileAsCsv(const ExportRequest& request)
{
    const QString dataFile = request.dataFile;
    // The kind comes from the file's own identity line. A transmitter's or signal generator's file
    // has no export: that is said at once, before any name is asked for.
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

    const QString dataName = request.dataFileName;
    // Only the folder of the choice counts: the export is named after the data file, and the
    // question about replacing is about that file.
    const auto target = AskSaveTarget(QString(), request.folder, dataName + ".csv", kCsvFilter, QString(),
                                      QStringList{dataFile} + request.openFiles, [&dataName](const QString& chosen) {
                                          return QFileInfo(chosen).absolutePath() + "/" + dataName + ".csv";
                                      });
    if (!target) return std::nullopt;
    const QString folder = QFileInfo(*target).absolutePath() + "/";

    ExportTask task;
    task.caption = QStringLiteral("Exporting the CSV file...");
    task.target = *target;
    task.work = [dataFile, target = task.target](const ExportProgress& progress) {
        return WriteLocatorCsv(dataFile, target, progress);
    };
    task.report = [folder](const ExportOutcome& o) { TellExportOutcome(o, QStringLiteral("CSV"), folder); };
    return task;
}

} // namespace kx
