#include "app/AppAssembly.h"

#include "app/MainFirmware.h"
#include "app/MainLinkView.h"
#include "app/MainTransfer.h"
#include "app/frmMain.h"
#include "app/ui/LabelButton.h"
#include "link/LinkController.h"
#include "link/frmTools.h"

#include <QLabel>
#include <QLineEdit>

namespace kx {

AppAssembly::AppAssembly()
    : window_(std::make_unique<frmMain>()),
      linkView_(std::make_unique<MainLinkView>(*window_)),
      link_(std::make_unique<LinkController>(*linkView_)),
      transfer_(std::make_unique<MainTransfer>(*window_, *link_))
{
    WireLink();
    WireTransfer();
    WireTools();
    WireFirmware();
}

AppAssembly::~AppAssembly()
{
    // Nothing reaches the controller once it is gone; the window goes last.
    window_->hooks = {};
    firmware_.reset();
    transfer_.reset();
    link_.reset();
    linkView_.reset();
    window_.reset();
}

void AppAssembly::Start() { window_->InitMainWindow(); }

frmTools* AppAssembly::Tools() const { return tools_; }

void AppAssembly::WireLink()
{
    frmMain& w = *window_;
    LinkController& link = *link_;
    LinkPorts& ports = link.Ports();

    MainWindowHooks& h = w.hooks;
    h.mainPortOpen = [&ports] { return ports.mainPort.IsOpen(); };
    h.probePortOpen = [&ports] { return ports.probePort.IsOpen(); };
    h.closeMainPort = [&ports] { ports.mainPort.Close(); };
    h.closeProbePort = [&ports] { ports.probePort.Close(); };
    h.setConnectedState = [&link](bool connected) { link.SetConnectedState(connected); };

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

void AppAssembly::WireTransfer()
{
    MainWindowHooks& h = window_->hooks;
    MainTransfer& t = *transfer_;
    h.confirmExit = [&t] { return t.ConfirmExit(); };
    h.closeOpenFiles = [this] {
        transfer_->CloseOpenFiles();
        if (tools_) tools_->close(); // ends its capture file
    };
    h.openCommandLineFile = [&t] { t.OpenFile(); };
}

void AppAssembly::WireTools()
{
    window_->hooks.showTools = [this] { ShowTools(); };
}

void AppAssembly::WireFirmware() { firmware_ = std::make_unique<MainFirmware>(*window_, *link_); }

void AppAssembly::ShowTools()
{
    // The tools talk to the device on a port of their own: the main port closes first, and a
    // transfer that was running on it ends, keeping what arrived.
    link_->Ports().mainPort.Close();
    transfer_->Handler().EndOnPortGone("The transfer ended: the main port was closed for the engineering tools.");
    if (tools_) {
        tools_->show();
        tools_->raise();
        tools_->activateWindow();
        return;
    }
    const frmMain& w = *window_;
    const DeviceFields shown{w.lblModel->text(), w.lblSerialNo->text(), w.txtUser->text()};
    tools_ = new frmTools(window_.get());
    // A wrong password closes the tools window, and only that.
    tools_->OpenToolsWindow(shown);
}

} // namespace kx
