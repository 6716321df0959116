#pragma once
// The firmware version check in the main window's connect sequence: the controller's call point
// is filled here, with the main window's ports, its firmware label and its orderly exit.
#include "firmware/frmFWUpdate.h"

#include <QPointer>

namespace kx {

class frmMain;
class LinkController;

class MainFirmware {
public:
    MainFirmware(frmMain& window, LinkController& link);
    ~MainFirmware();

    // Given to every programming window's exchange (tests shorten them).
    LoaderTimings updaterTimings;
    // The programming window while it is shown, else null.
    frmFWUpdate* Updater() const { return updater_; }

private:
    bool CheckFirmwareVersion();

    frmMain& w_;
    LinkController& link_;
    QPointer<frmFWUpdate> updater_;
};

} // namespace kx
