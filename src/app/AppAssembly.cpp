#include "app/AppAssembly.h"

#include "app/MainLinkView.h"
#include "app/frmMain.h"
#include "app/ui/LabelButton.h"
#include "link/LinkController.h"

#include <QLineEdit>

namespace kx {

AppAssembly::AppAssembly()
    : window_(std::make_unique<frmMain>()),
      linkView_(std::make_unique<MainLinkView>(*window_)),
      link_(std::make_unique<LinkController>(*linkView_))
{
    WireLink();
}

AppAssembly::~AppAssembly()
{
    // Nothing reaches the controller once it is gone; the window goes last.
    window_->hooks = {};
    link_.reset();
    linkView_.reset();
    window_.reset();
}

void AppAssembly::Start() { window_->InitMainWindow(); }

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

} // namespace kx
