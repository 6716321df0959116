/*
 * Decides, from the locator's reported firmware version and the carried one, whether the connect
 * sequence goes on; when an update is due it asks the user and has the host show the programming
 * window.
 */
#include "firmware/FirmwareCheck.h"

#include "core/AppLog.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareVersion.h"
#include "platform/Services.h"

namespace kx {

bool CheckFirmwareVersion(const QString& deviceReply, const QString& offered, FirmwareCheckHost& host)
{
    if (!FirmwareImageCarried() || offered.isEmpty()) return true;
    switch (JudgeFirmwareVersion(deviceReply, offered)) {
    case FirmwareVerdict::UpToDate:
        return true;
    case FirmwareVerdict::Unreadable:
        WriteLog("The locator's firmware version could not be read from its reply \"" + deviceReply.trimmed() +
                 "\"; the firmware was not checked.");
        Svc().prompter->Message(UnreadableFirmwareWarning(deviceReply), {}, Icon::Warning);
        return true;
    case FirmwareVerdict::UpdateDue:
        break;
    }
    if (!Svc().prompter->AskYesNo(FirmwareUpdateQuestion(deviceReply, offered))) {
        WriteLog("The firmware update from " + FilterFirmwareVersion(deviceReply) + " to " + offered +
                 " was declined; the program ends.");
        host.EndProgram();
        return false;
    }
    // The ports are closed before the programming window is shown.
    host.ClosePorts();
    // Leaving the programming window in any other way goes on with the sequence.
    if (host.ShowUpdater() == UpdaterEnd::EndProgram) {
        host.EndProgram();
        return false;
    }
    return true;
}

} // namespace kx
