/*
 * Owns a DeviceSim that is moved to a private QThread. Call runs each request there through a
 * blocking queued invocation, so it waits on that thread's event loop and needs Start first.
 */
#include "SimHost.h"

namespace kx::sim {

SimHost::SimHost(SimConfig config) : sim_(new DeviceSim(std::move(config)))
{
    sim_->moveToThread(&thread_);
}

SimHost::~SimHost()
{
    // The device is unplugged on its own thread before the thread stops, and it is deleted only
    // after the thread has finished.
    if (thread_.isRunning()) {
        Call([](DeviceSim& d) { d.Unplug(); });
        thread_.quit();
        thread_.wait();
    }
    delete sim_;
}

bool SimHost::Start(QString* error)
{
    thread_.start();
    bool ok = false;
    Call([&](DeviceSim& d) {
        ok = d.Start(error);
        path_ = d.PortPath();
    });
    return ok;
}

void SimHost::Call(const std::function<void(DeviceSim&)>& f)
{
    DeviceSim* d = sim_;
    QMetaObject::invokeMethod(d, [d, &f] { f(*d); }, Qt::BlockingQueuedConnection);
}

void SimHost::Unplug()
{
    Call([](DeviceSim& d) { d.Unplug(); });
}

void SimHost::PowerDown()
{
    Call([](DeviceSim& d) { d.PowerDown(); });
}

bool SimHost::IsPlugged()
{
    bool plugged = false;
    Call([&](DeviceSim& d) { plugged = d.IsPlugged(); });
    return plugged;
}

} // namespace kx::sim
