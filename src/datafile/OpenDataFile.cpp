#include "datafile/OpenDataFile.h"

#include "core/AppState.h"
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
    Status().SetText("File '" + App().DataFileName + "' successfully opened");
    ReadDataFileHeader(path);
    const AppState& a = App();
    r.fields = {a.DeviceModel, a.DeviceSerialNo, a.DeviceUser};
    r.transmitterView = a.IsTransmitter || a.IsSignalGenerator;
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
    if (!p.contains('/')) return App().DataPath + "/" + p;
    return QFileInfo(p).absoluteFilePath();
}

OpenFileResult OpenDataFile(const std::function<void()>& setDisconnected)
{
    AppState& a = App();
    Status().SetText("Choose a file...");

    QString path;
    const bool fromCommandLine = !a.CommandLine.isEmpty();
    if (fromCommandLine) {
        path = CommandLineDataFile(a.CommandLine);
        a.CommandLine.clear();
    } else if (auto chosen = Svc().dialogs->OpenFile(QString(), a.DataPath, kDataFileFilter)) {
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

    const QFileInfo fi(path);
    a.DataPath = fi.absolutePath();
    a.DataFileName = fi.fileName();
    if (setDisconnected) setDisconnected();
    OpenFileResult r = ShowFile(path);
    r.hideMainWindow = true;
    return r;
}

OpenFileResult ViewCurrentFile()
{
    // A name without a file (a transfer that found nothing) keeps the no-data message.
    if (QFileInfo::exists(CurrentDataFilePath()))
        if (auto refused = Check(CurrentDataFilePath(), false)) return *refused;
    if (!DataFileHasRecords()) {
        Svc().prompter->Message(kNoDataMessage);
        OpenFileResult r;
        r.outcome = OpenFileResult::Outcome::NoData;
        return r;
    }
    return ShowFile(CurrentDataFilePath());
}

} // namespace kx
