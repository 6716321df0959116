#include "Pty.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kx::sim {

Pty::~Pty() { Close(); }

bool Pty::Open(QString* error)
{
    Close();
    auto fail = [&](const char* what) {
        if (error) *error = QString("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
        Close();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0) return fail("grantpt");
    if (::unlockpt(master_) != 0) return fail("unlockpt");
    const char* name = ::ptsname(master_);
    if (!name) return fail("ptsname");
    slavePath_ = QString::fromLocal8Bit(name);

    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slaveKeeper_ < 0) return fail("open slave");
    // Raw 8-bit line: no echo, no line editing, no CR/LF translation. A read returns what waits,
    // however little (VMIN 0): a program closing its port puts back these settings, and the pull
    // below reads with them.
    termios t{};
    if (::tcgetattr(slaveKeeper_, &t) != 0) return fail("tcgetattr");
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(slaveKeeper_, TCSANOW, &t) != 0) return fail("tcsetattr");

    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    return true;
}

QByteArray Pty::Pull(int longestWaitMs)
{
    QByteArray taken;
    if (slaveKeeper_ < 0) {
        Close();
        return taken;
    }
    // Only a read that waits its turn can tell that nothing is left. The program may be reading at
    // this moment: a non-blocking read then gives up at once, and the kernel hands over what waits
    // behind a full reading queue only at the end of the program's read, so poll can look in
    // between and see nothing though bytes still wait (the close would drop them). A blocking read
    // queues behind the program's, lets that hand-over finish, and with VMIN and VTIME at 0
    // returns 0 once nothing is left anywhere. They are set before every read, as the program may
    // close its port meanwhile and put back the settings it found.
    const int flags = ::fcntl(slaveKeeper_, F_GETFL);
    if (flags >= 0) ::fcntl(slaveKeeper_, F_SETFL, flags & ~O_NONBLOCK);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread reader([&] {
        char buf[4096];
        for (;;) {
            termios t{};
            if (::tcgetattr(slaveKeeper_, &t) == 0 && (t.c_cc[VMIN] != 0 || t.c_cc[VTIME] != 0)) {
                t.c_cc[VMIN] = 0;
                t.c_cc[VTIME] = 0;
                ::tcsetattr(slaveKeeper_, TCSANOW, &t);
            }
            const ssize_t n = ::read(slaveKeeper_, buf, sizeof buf);
            if (n > 0) taken.append(buf, qsizetype(n));
            else if (!(n < 0 && errno == EINTR)) break;
        }
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    {
        // A program whose own blocking read waits on an empty queue holds it for good; the close
        // ends that read, and this one with it.
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(longestWaitMs), [&] { return done; });
    }
    ::close(master_);
    master_ = -1;
    reader.join();
    // The slave end stays open, hung up: its path is gone, but its number cannot be handed to a
    // new pseudo-terminal of another program while this one lives, so the old path never leads to
    // a stranger's port.
    numberHolder_ = std::exchange(slaveKeeper_, -1);
    return taken;
}

bool Pty::InputWaiting() const
{
    if (slaveKeeper_ < 0) return false;
    // Asking the slave end settles the kernel's pending hand-over from the master end first.
    const auto readable = [this] {
        pollfd p{slaveKeeper_, POLLIN, 0};
        int ready;
        do ready = ::poll(&p, 1, 0);
        while (ready < 0 && errno == EINTR);
        return ready > 0 && (p.revents & POLLIN);
    };
    if (readable()) return true;
    // A read of the program's that has just emptied the reading queue starts the hand-over of
    // what waits behind it only before it lets go of the terminal. Asking for the queue's length
    // waits for that (the kernel takes the terminal's settings lock for it); then poll sees them.
    int queued = 0;
    ::ioctl(slaveKeeper_, FIONREAD, &queued);
    return readable();
}

void Pty::Close()
{
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
    if (numberHolder_ >= 0) ::close(numberHolder_);
    slaveKeeper_ = master_ = numberHolder_ = -1;
}

} // namespace kx::sim
