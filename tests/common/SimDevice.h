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

private:
    std::vector<std::unique_ptr<SimHost>> devices_;
};

} // namespace kxtest
