#pragma once
// The firmware version check in the main window's connect sequence, with the main window's ports,
// its firmware label and its orderly exit. The assembly runs it when the link asks for the check.
#include "firmware/FirmwareCheck.h"
#include "firmware/frmFWUpdate.h"

#include <QPointer>

namespace kx {

class frmMain;
class LinkController;

class MainFirmware : private FirmwareCheckHost {
public:
    MainFirmware(frmMain& window, LinkController& link);

    // Given to every programming window's exchange (tests shorten them).
    LoaderTimings updaterTimings;
    // The programming window while it is shown, else null.
    frmFWUpdate* Updater() const { return updater_; }

    // The check of the locator on the link's probe port against the image the program carries.
    // False when the program is ending.
    bool CheckFirmwareVersion();

private:
    // FirmwareCheckHost
    void ClosePorts() override;
    UpdaterEnd ShowUpdater() override;
    void EndProgram() override;

    frmMain& w_;
    LinkController& link_;
    QPointer<frmFWUpdate> updater_;
};

} // namespace kx
