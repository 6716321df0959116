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
    // The cable pulled: takes out of the slave end what the program has not read yet, the
    // terminal's own buffers included, as pulling a cable loses what is still in the adapter, then
    // closes the master end. The slave path is gone from then on, and its number stays taken until
    // Close, Open or the end of this Pty. The program may read meanwhile; every byte written is either read by it or
    // returned here. Only a program whose blocking read waits on an empty terminal makes this wait,
    // for longestWaitMs at most.
    QByteArray Pull(int longestWaitMs = 5000);
    // Bytes written to the program wait in the slave end, not read yet.
    bool InputWaiting() const;

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    QString SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    // Kept open so that the master never reads end-of-file while the program has the port closed.
    int slaveKeeper_ = -1;
    // After Pull: the hung-up slave end, holding the pseudo-terminal's number.
    int numberHolder_ = -1;
    QString slavePath_;
};

} // namespace kx::sim
