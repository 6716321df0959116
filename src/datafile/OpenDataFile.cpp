#include "datafile/OpenDataFile.h"

#include "core/StatusLine.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "platform/Services.h"

#include <QFileInfo>

#include <optional>

namespace kx {

namespace {
// Reads the identity line of a file that has records and fills the parts of the result that
// Open and View Current share.
OpenFileResult ShowFile(const QString& path)
{
    OpenFileResult r;
    r.outcome = OpenFileResult::Outcome::Opened;
    r.resetProgress = true;
    r.path = path;
    Status().SetText("File '" + QFileInfo(path).fileName() + "' successfully opened");
    // The file passed the checks: its identity line is there and has every field.
    r.header = ReadDataFileHeader(path).value_or(DataFileHeader{});
    r.fields = IdentityOf(r.header);
    r.transmitterView = TransmitterKind(r.header.kind);
    // KML export is for locator files only.
    r.buttons = {true, true, !r.transmitterView};
    return r;
}
OpenFileResult Refused(OpenFileResult::Outcome outcome, const QString& message)
{
    Svc().prompter->Message(message, {}, Icon::Warning);
    OpenFileResult r;
    r.outcome = outcome;
    return r;
}

// Why a file cannot be shown, before anything changes; std::nullopt when it can.
std::optional<OpenFileResult> Check(const QString& path, bool fromCommandLine)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return Refused(OpenFileResult::Outcome::Missing,
                       "The file '" + path + "'" + (fromCommandLine ? " named on the command line" : "") +
                           " does not exist.");
    if (fi.isDir()) return Refused(OpenFileResult::Outcome::Unreadable, "'" + path + "' is a folder, not a data file.");
    // A named pipe or a device would block the open or never end: only plain files are read.
    if (!fi.isFile())
        return Refused(OpenFileResult::Outcome::Unreadable,
                       "'" + path + "' is a pipe or a device, not a data file.");
    DataFileIn in(path);
    if (!in.IsOpen()) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return Refused(OpenFileResult::Outcome::Unreadable,
                       "The file '" + path + "' cannot be read: " + f.errorString());
    }
    QString header;
    if (in.Lines().ReadHeaderLine(header) && !ParseDataFileHeader(header).readable)
        return Refused(OpenFileResult::Outcome::Unreadable,
                       "The file '" + fi.fileName() +
                           "' is not a Kestrix data file: its first line is not the identity line of a device.");
    return std::nullopt;
}
} // namespace

QString CommandLineDataFile(const QString& commandLine)
{
    QString p = commandLine.trimmed();
    if (p.size() >= 2 && p.startsWith('"') && p.endsWith('"')) p = p.mid(1, p.size() - 2);
    if (p.isEmpty()) return {};
    // As every command-line program takes it: a relative path from the working folder.
    return QFileInfo(p).absoluteFilePath();
}

OpenFileResult OpenDataFile(const OpenFileRequest& request, const std::function<void()>& setDisconnected)
{
    Status().SetText("Choose a file...");

    QString path;
    const bool fromCommandLine = !request.commandLine.isEmpty();
    if (fromCommandLine) {
        path = CommandLineDataFile(request.commandLine);
    } else if (auto chosen = Svc().dialogs->OpenFile(QString(), request.dataPath, kDataFileFilter)) {
        path = *chosen;
    }
    if (path.isEmpty()) {
        Status().SetText(QString());
        return {};
    }

    if (auto refused = Check(path, fromCommandLine)) return *refused;
    if (!FileHasRecords(path)) {
        Svc().prompter->Message(kNoDataMessage);
        OpenFileResult r;
        r.outcome = OpenFileResult::Outcome::NoData;
        return r;
    }

    if (setDisconnected) setDisconnected();
    OpenFileResult r = ShowFile(QFileInfo(path).absoluteFilePath());
    r.hideMainWindow = true;
    if (!fromCommandLine) r.dataPath = QFileInfo(path).absolutePath();
    return r;
}

OpenFileResult ViewCurrentFile(const QString& path)
{
    // A name without a file keeps the no-data message.
    if (QFileInfo::exists(path))
        if (auto refused = Check(path, false)) return *refused;
    if (!FileHasRecords(path)) {
        Svc().prompter->Message(kNoDataMessage);
        OpenFileResult r;
        r.outcome = OpenFileResult::Outcome::NoData;
        return r;
    }
    return ShowFile(path);
}

} // namespace kx
