#pragma once
// Runs a DeviceSim on a thread of its own, so that a test drives the program on its main thread
// while the device answers beside it.
#include "DeviceSim.h"

#include <QThread>

#include <functional>

namespace kx::sim {

class SimHost {
public:
    explicit SimHost(SimConfig config = {});
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Starts the thread and opens the pseudo-terminal.
    bool Start(QString* error = nullptr);
    QString Path() const { return path_; }

    // Runs f on the simulator's thread and waits until it is done.
    void Call(const std::function<void(DeviceSim&)>& f);
    void Configure(const std::function<void(SimConfig&)>& f)
    {
        Call([&](DeviceSim& d) { f(d.Config()); });
    }

    QList<QByteArray> Commands() const { return sim_->Commands(); }
    void ClearCommands() { sim_->ClearCommands(); }
    qint64 BytesSent() const { return sim_->BytesSent(); }
    QByteArray StreamWritten() const { return sim_->StreamWritten(); }
    QByteArray UnreadAtUnplug() const { return sim_->UnreadAtUnplug(); }
    void Unplug();
    void PowerDown();
    bool IsPlugged();

    // For queued signal connections only; call its methods through Call.
    DeviceSim* Sim() const { return sim_; }

private:
    QThread thread_;
    DeviceSim* sim_;
    QString path_;
};

} // namespace kx::sim
