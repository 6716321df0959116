#include "app/MainUpdate.h"

#include "app/frmMain.h"
#include "core/AppState.h"
#include "update/UpdateService.h"
#include "update/frmChangeLog.h"

#include <QApplication>

namespace kx {

MainUpdate::MainUpdate(frmMain& w) : w_(w)
{
    check_.appVersion = App().AppVersion;
    connect(&check_, &UpdateCheck::updateAvailable, this, &MainUpdate::ShowUpdate);
    connect(&check_.WebRequest1, &WebRequest::refusedWhileBusy, this, &QApplication::beep);
}

MainUpdate::~MainUpdate() { CloseWindows(); }

void MainUpdate::RequestUpdateCheck(bool automatic)
{
    if (update_ && update_->WebRequest1.Downloading()) {
        // Nothing is asked of the service while the update downloads: its answer could only
        // disturb the download. The user's check brings the window forward, progress and all.
        if (!automatic) update_->ShowUpdate(update_->CurrVersion(), true);
        return;
    }
    const UpdateServiceSetting setting = ReadUpdateServiceSetting(App().AppDataFolder);
    check_.RequestUpdateCheck(automatic, setting.address, setting.refused);
}

void MainUpdate::ShowUpdate(const QString& currVersion, bool manual)
{
    // A window closed and waiting to be deleted is not shown again: a new one takes its place.
    if (!update_ || update_->Unloading()) {
        update_ = new frmUpdate(*this);
        connect(&update_->WebRequest1, &WebRequest::refusedWhileBusy, this, &QApplication::beep);
        connect(update_, &frmUpdate::downloadStarted, &check_, &UpdateCheck::DropAnswerInFlight);
        update_->WebRequest1.SetDownloadFolder(App().AppDataFolder + "/updates");
    }
    update_->ShowUpdate(currVersion, manual);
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

QString MainUpdate::ServiceAddress() const { return UpdateServiceAddress(App().AppDataFolder); }

// The user is asked once (a transfer under way keeps the program when they say so); only then is
// the installer started, and the program ends through its usual exit.
frmUpdate::InstallStart MainUpdate::StartInstaller(const QString& setupPath)
{
    if (!w_.ConfirmExit()) return frmUpdate::InstallStart::Kept;
    const frmUpdate::InstallStart start = frmUpdate::Host::StartInstaller(setupPath);
    if (start == frmUpdate::InstallStart::Started) w_.ExitProgram(frmMain::ExitQuestion::AlreadyAsked);
    return start;
}

} // namespace kx
