#pragma once
// A pseudo-terminal pair in raw mode: the simulator holds the master end, and the program
// under test opens the slave end by its path like any serial port.
#include <QByteArray>
#include <QString>

namespace kx::sim {

class Pty {
public:
    Pty() = default;
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens a new pair; false with error set when the system refuses.
    bool Open(QString* error);
    // Closes both ends: to the other side this looks like the device being unplugged.
    void Close();
    // Takes out of the slave end what the program has not read yet, the terminal's own buffers
    // included, as pulling a cable loses what is still in the adapter. Bytes taken here can never
    // reach the program.
    QByteArray TakeUnread();

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    QString SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    // Kept open so that the master never reads end-of-file while the program has the port closed.
    int slaveKeeper_ = -1;
    QString slavePath_;
};

} // namespace kx::sim
