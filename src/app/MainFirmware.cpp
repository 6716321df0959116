#include "app/MainFirmware.h"

#include "app/frmMain.h"
#include "firmware/frmFWUpdate.h"
#include "link/LinkController.h"

#include <QLabel>

#include <memory>

namespace kx {

MainFirmware::MainFirmware(frmMain& window, LinkController& link) : w_(window), link_(link) {}

bool MainFirmware::CheckFirmwareVersion()
{
    return kx::CheckFirmwareVersion(w_.lblFirmwareVersion->text(), link_.State().offeredFirmwareVersion, *this);
}

void MainFirmware::ClosePorts()
{
    LinkPorts& ports = link_.Ports();
    if (ports.mainPort.IsOpen()) ports.mainPort.Close();
    if (ports.probePort.IsOpen()) ports.probePort.Close();
}

UpdaterEnd MainFirmware::ShowUpdater()
{
    // Modal and without owner; it opens its own port on the device's.
    auto window = std::make_unique<frmFWUpdate>();
    window->exchange.timings = updaterTimings;
    window->devicePort = link_.State().portName;
    updater_ = window.get();
    const int result = window->exec();
    return result == frmFWUpdate::kEndProgram ? UpdaterEnd::EndProgram : UpdaterEnd::Closed;
}

// The program ends as from its Exit button: ports and files closed, nothing left half done.
void MainFirmware::EndProgram()
{
    if (!w_.ExitProgram()) link_.SetConnectedState(false);
}

} // namespace kx
