#pragma once
// What the main window asks of the program it is part of. AppAssembly answers for the real
// program; tests give their own. A window without a host stands alone: no port is open, the exit
// asks nothing first, SetConnectedState only switches the controls and Shift+Ctrl+T opens a
// placeholder window.

namespace kx {

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // MSComm1 and MSComm2: the window closes whichever is open at the exit, and the main port
    // before the engineering tools take the device.
    virtual bool MainPortOpen() const = 0;
    virtual bool ProbePortOpen() const = 0;
    virtual void CloseMainPort() = 0;
    virtual void CloseProbePort() = 0;

    // The owner of the ports switches between connected and disconnected: with false it closes
    // whichever port is open (ending a scan or connect sequence under way), then calls the
    // window's ShowConnectedState.
    virtual void SetConnectedState(bool connected) = 0;
    // Asked before the program ends, e.g. while a transfer runs; false keeps it running.
    virtual bool ConfirmExit() = 0;
    // Files and windows the program holds open (a data file or capture being written, the data
    // view, the update windows): closed at the exit.
    virtual void CloseOpenFiles() = 0;

    // Start-up: the data file named on the command line, opened like the "Open" button.
    virtual void OpenCommandLineFile() = 0;
    // Start-up: the update check, automatic = true. Runs in the background; must not block.
    virtual void RequestUpdateCheck(bool automatic) = 0;
    // Shift, Ctrl and T: the engineering tools window. False when the program has none; the
    // window then opens its placeholder.
    virtual bool ShowTools() = 0;
};

} // namespace kx
