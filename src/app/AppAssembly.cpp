#include "app/AppAssembly.h"

#include "app/MainCertificates.h"
#include "app/MainExport.h"
#include "app/MainFirmware.h"
#include "app/MainLinkView.h"
#include "app/MainTransfer.h"
#include "app/MainUpdate.h"
#include "app/frmMain.h"
#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "platform/CenterForm.h"
#include "platform/LabelButton.h"
#include "export/frmMap.h"
#include "link/LinkController.h"
#include "link/frmTools.h"
#include "views/frmViewBase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace kx {

AppAssembly::AppAssembly()
    : window_(std::make_unique<frmMain>()),
      linkView_(std::make_unique<MainLinkView>(*window_)),
      link_(std::make_unique<LinkController>(*linkView_)),
      transfer_(std::make_unique<MainTransfer>(*window_, *link_)),
      certificates_(std::make_unique<MainCertificates>(*window_, *link_, *transfer_))
{
    window_->SetHost(this);
    WireLink();
    WireMap();
    WireUpdate();
    export_ = std::make_unique<MainExport>(*window_, [this] { return OpenWindowFiles(); });
    firmware_ = std::make_unique<MainFirmware>(*window_, *link_);
    WireCharts();
    link_->SetHost(this);
}

AppAssembly::~AppAssembly()
{
    // Neither the window nor the link calls back into the parts going now; the window goes last.
    window_->SetHost(nullptr);
    link_->SetHost(nullptr);
    delete map_;
    update_.reset();
    certificates_.reset();
    export_.reset();
    firmware_.reset();
    transfer_.reset();
    link_.reset();
    linkView_.reset();
    window_.reset();
}

void AppAssembly::Start()
{
    // The program ends through Exit or the main window's close only. The main window hides while
    // a data view is open, and a box or dialog closing then is no last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window, boxes and charts included, opens fully on the screen it is shown on.
    KeepWindowsOnScreen(window_.get());
    window_->InitMainWindow();
}

frmTools* AppAssembly::Tools() const { return tools_; }

QStringList AppAssembly::OpenWindowFiles() const
{
    // A chart shows its data view's file. Empty names match no file.
    QStringList files{CurrentDataFilePath()};
    if (const frmViewBase* view = transfer_->DataView()) files << view->FilePath();
    if (map_) files += map_->FilePaths();
    return files;
}

// ---- the main window's host ------------------------------------------------------------------

bool AppAssembly::MainPortOpen() const { return link_->Ports().mainPort.IsOpen(); }
bool AppAssembly::ProbePortOpen() const { return link_->Ports().probePort.IsOpen(); }
void AppAssembly::CloseMainPort() { link_->Ports().mainPort.Close(); }
void AppAssembly::CloseProbePort() { link_->Ports().probePort.Close(); }
void AppAssembly::SetConnectedState(bool connected) { link_->SetConnectedState(connected); }
bool AppAssembly::ConfirmExit() { return transfer_->ConfirmExit(); }

void AppAssembly::CloseOpenFiles()
{
    // A self-test answer still being captured ends first; the tools window ends its capture file;
    // the update windows have no owner, so they go with the program here.
    certificates_->Session().EndCapture(SelfTestSession::EndReason::Closing);
    transfer_->CloseOpenFiles();
    if (tools_) tools_->close();
    update_->CloseWindows();
}

void AppAssembly::OpenCommandLineFile() { transfer_->OpenFile(); }
void AppAssembly::RequestUpdateCheck(bool automatic) { update_->RequestUpdateCheck(automatic); }

// ---- the link's host -------------------------------------------------------------------------

// The firmware check offers the image the program carries.
QString AppAssembly::CarriedFirmwareVersion() const { return App().EmbeddedFirmwareVersion; }
bool AppAssembly::CheckFirmwareVersion() { return firmware_->CheckFirmwareVersion(); }
QString AppAssembly::EndWorkOnLoss()
{
    // At most one of them is under way: they share the main port.
    const QString transfer = transfer_->EndOnDeviceLost();
    const QString query = certificates_->Session().EndOnDeviceLost();
    return transfer.isEmpty() ? query : transfer;
}

// ---- wiring ----------------------------------------------------------------------------------

void AppAssembly::WireLink()
{
    frmMain& w = *window_;
    LinkController& link = *link_;

    // The About window shows the device's firmware reply.
    QObject::connect(&link, &LinkController::firmwareVersionReplyChanged, &link,
                     [](const QString& reply) { App().FirmwareVersionReply = reply; });

    QObject::connect(w.lblrescan, &LabelButton::clicked, &link, &LinkController::RescanForDevice);
    QObject::connect(w.lblDisconnect, &LabelButton::clicked, &link, &LinkController::DisconnectDevice);
    QObject::connect(w.lblSetDate, &LabelButton::clicked, &link, &LinkController::SetDeviceDate);
    QObject::connect(w.lblSetTime, &LabelButton::clicked, &link, &LinkController::SetDeviceTime);
    QObject::connect(w.lblSetUser, &LabelButton::clicked, &link, &LinkController::SetDeviceUser);
    QObject::connect(w.lblSetAlarmZoneDepth, &LabelButton::clicked, &link, &LinkController::SetAlarmZoneDepth);

    // Every change of txtUser runs the filter. A text the program sets has its caret at the start,
    // so only the counter follows it; what the user types is looked at where the caret stands.
    // (textEdited comes just before the textChanged of the same edit.)
    QObject::connect(w.txtUser, &QLineEdit::textEdited, &link, [this] { userTyped_ = true; });
    QObject::connect(w.txtUser, &QLineEdit::textChanged, &link, [this](const QString& text) {
        const int caret = userTyped_ ? window_->txtUser->cursorPosition() : 0;
        userTyped_ = false;
        link_->FilterUserName(text, caret);
    });
}

void AppAssembly::WireUpdate()
{
    frmMain& w = *window_;
    update_ = std::make_unique<MainUpdate>(w);
    MainUpdate& u = *update_;
    QObject::connect(w.lblCheckUpdate, &LabelButton::clicked, &u, &MainUpdate::CheckForUpdatesManually);
    QObject::connect(w.lblChangelog, &LabelButton::clicked, &u, &MainUpdate::ShowChangeLog);
}

bool AppAssembly::ShowTools()
{
    // A self-test answer still being captured ends before the tools take the device's port.
    certificates_->Session().EndCapture(SelfTestSession::EndReason::DeviceGone);
    // The tools talk to the device on a port of their own: the main port closes first, the window
    // shows the device disconnected (a wrong or cancelled password included), and a transfer that
    // was running on it ends, keeping what arrived.
    const frmMain& w = *window_;
    const DeviceFields shown{w.lblModel->text(), w.lblSerialNo->text(), w.txtUser->text()};
    link_->ReleaseForTools();
    transfer_->Handler().EndOnPortGone("The transfer ended: the main port was closed for the engineering tools.");
    if (tools_) {
        tools_->show();
        tools_->raise();
        tools_->activateWindow();
        return true;
    }
    tools_ = new frmTools(window_.get());
    // A wrong password closes the tools window, and only that.
    tools_->OpenToolsWindow(shown, link_->State().portName);
    return true;
}

} // namespace kx
