#pragma once
// What the device link asks of the program it is part of, at points of the connect sequence and
// of a lost device. AppAssembly answers for the real program; tests give their own. A link
// without a host stands alone: it offers no firmware, runs no firmware check and has no transfer
// to end.
#include <QString>

namespace kx {

class LinkHost {
public:
    virtual ~LinkHost() = default;

    // The version of the firmware image the program carries; empty when it carries none. Asked
    // for an RQ4-range locator once lblFirmwareVersion is filled; it becomes the link state's
    // offered version.
    virtual QString CarriedFirmwareVersion() const = 0;
    // The firmware check of an RQ4-range locator, right after that, while the probe port is still
    // open; it may close both ports. False ends the connect sequence there (the program is
    // closing).
    virtual bool CheckFirmwareVersion() = 0;
    // A pulled cable ends a transfer or self-test query under way before the one message about
    // the lost device is shown; the text returned (which file holds what arrived, or that no
    // certificate was made) goes into that message.
    virtual QString EndWorkOnLoss() = 0;
};

} // namespace kx
