#pragma once
// Simulated devices for the tests. A SimHost is kxsim's device on a pseudo-terminal of its own,
// answering on a thread beside the test: its port path (Path), the commands it has received
// (Commands, ClearCommands), its settings changed while it runs (Configure, Call) and its cable
// (Unplug, PowerDown). SimDevices starts them and stops them when the test ends; the names below
// are the ones every test with a device uses, in the test bench's namespace.
#include "SimHost.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace kxtest {

using kx::sim::Kind;
using kx::sim::SimConfig;
using kx::sim::SimHost;
// The commands a device received, in order, without their line ends.
using Commands = QList<QByteArray>;

class SimDevices {
public:
    // Starts a device on a new pseudo-terminal; it answers until the set is destroyed. Declare the
    // set before the ports that talk to its devices, so the devices outlive them.
    SimHost& Start(const SimConfig& config = {})
    {
        devices_.push_back(std::make_unique<SimHost>(config));
        EXPECT_TRUE(devices_.back()->Start());
        return *devices_.back();
    }
    // A failed test says what each device received and wrote: a stall shows on which side it was.
    ~SimDevices()
    {
        if (!::testing::Test::HasFailure()) return;
        for (const auto& d : devices_) {
            std::cerr << "device " << d->Path().toStdString() << ": " << d->BytesSent() << " bytes written, commands";
            for (const QByteArray& c : d->Commands()) std::cerr << " [" << c.toStdString() << "]";
            std::cerr << "\n";
        }
    }

private:
    std::vector<std::unique_ptr<SimHost>> devices_;
};

} // namespace kxtest
