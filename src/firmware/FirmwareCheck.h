#pragma once
// The firmware version check of the connect sequence, for an RQ4-range locator.
#include <QString>

namespace kx {

// How the programming window was left.
enum class UpdaterEnd { Closed, EndProgram };

// What the check asks of the program it runs in. MainFirmware answers for the main window.
class FirmwareCheckHost {
public:
    virtual ~FirmwareCheckHost() = default;

    // The main window's main port, then its probe port, closed where open.
    virtual void ClosePorts() = 0;
    // Shows the programming window modally; returns when it has gone.
    virtual UpdaterEnd ShowUpdater() = 0;
    // The program's orderly end (ports closed, files closed, log written).
    virtual void EndProgram() = 0;
};

// deviceReply: the caption of lblFirmwareVersion; offered: OfferedFirmwareVersion.
// Nothing happens when no image is carried or the locator's version is the same or newer; a reply
// without a readable version gives a warning and nothing else. A due update is asked for: No ends
// the program, Yes closes the ports and shows the programming window.
// Returns false when the program is ending, so the connect sequence stops; true to go on.
bool CheckFirmwareVersion(const QString& deviceReply, const QString& offered, FirmwareCheckHost& host);

} // namespace kx
