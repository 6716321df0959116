#include "app/MainUpdate.h"

#include "app/frmMain.h"
#include "core/AppState.h"
#include "platform/Services.h"
#include "update/UpdateService.h"
#include "update/frmChangeLog.h"

#include <QApplication>

namespace kx {

namespace {
QString ServiceAddress() { return UpdateServiceAddress(App().AppDataFolder); }
} // namespace

MainUpdate::MainUpdate(frmMain& w) : w_(w)
{
    check_.serviceAddress = ServiceAddress;
    check_.appVersion = App().AppVersion;
    check_.showUpdate = [this](const QString& version) { ShowUpdate(version); };
    check_.WebRequest1.beep = [] { QApplication::beep(); };
}

MainUpdate::~MainUpdate() { CloseWindows(); }

void MainUpdate::ShowUpdate(const QString& currVersion)
{
    if (!update_) {
        update_ = new frmUpdate;
        update_->serviceAddress = ServiceAddress;
        update_->beep = [] { QApplication::beep(); };
        update_->startInstaller = [this](const QString& path) { return StartInstallerAndQuit(path); };
        update_->WebRequest1.SetDownloadFolder(App().AppDataFolder + "/updates");
    }
    update_->ShowUpdate(currVersion);
}

void MainUpdate::ShowChangeLog()
{
    if (!changeLog_) changeLog_ = new frmChangeLog(App().AppDataFolder);
    changeLog_->show();
    changeLog_->raise();
    changeLog_->activateWindow();
}

void MainUpdate::CloseWindows()
{
    for (QWidget* window : std::initializer_list<QWidget*>{update_, changeLog_})
        if (window) window->close();
}

// The user is asked once (a transfer under way keeps the program when they say so); only then is
// the installer started, and the program ends through its usual exit.
frmUpdate::InstallStart MainUpdate::StartInstallerAndQuit(const QString& setupPath)
{
    if (!w_.ConfirmExit()) return frmUpdate::InstallStart::Kept;
    if (!Svc().shell->Start(setupPath, {})) return frmUpdate::InstallStart::Failed;
    w_.ExitProgram(frmMain::ExitQuestion::AlreadyAsked);
    return frmUpdate::InstallStart::Started;
}

} // namespace kx
