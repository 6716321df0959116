#include "datafile/OpenDataFile.h"

#include "core/AppState.h"
#include "core/StatusLine.h"
#include "datafile/DataFile.h"
#include "platform/Services.h"

#include <QFileInfo>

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
    if (!a.CommandLine.isEmpty()) {
        path = CommandLineDataFile(a.CommandLine);
        a.CommandLine.clear();
    } else if (auto chosen = Svc().dialogs->OpenFile(QString(), a.DataPath, kDataFileFilter)) {
        path = *chosen;
    }
    if (path.isEmpty()) {
        Status().SetText(QString());
        return {};
    }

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
    if (!DataFileHasRecords()) {
        Svc().prompter->Message(kNoDataMessage);
        OpenFileResult r;
        r.outcome = OpenFileResult::Outcome::NoData;
        return r;
    }
    return ShowFile(CurrentDataFilePath());
}

} // namespace kx
