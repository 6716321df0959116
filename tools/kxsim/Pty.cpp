#include "Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <poll.h>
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
    // Raw 8-bit line: no echo, no line editing, no CR/LF translation.
    termios t{};
    if (::tcgetattr(slaveKeeper_, &t) != 0) return fail("tcgetattr");
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(slaveKeeper_, TCSANOW, &t) != 0) return fail("tcsetattr");

    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    return true;
}

QByteArray Pty::TakeUnread()
{
    QByteArray taken;
    if (slaveKeeper_ < 0) return taken;
    // The loop ends once the terminal says nothing is readable. A read that finds the queue in use
    // by the program's own read gives up at once (EAGAIN) though bytes wait: then it asks again.
    char buf[4096];
    for (;;) {
        pollfd p{slaveKeeper_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN)) break;
        const ssize_t n = ::read(slaveKeeper_, buf, sizeof buf);
        if (n > 0) taken.append(buf, qsizetype(n));
        else if (n < 0 && (errno == EINTR || errno == EAGAIN)) std::this_thread::yield();
        else break;
    }
    return taken;
}

void Pty::Close()
{
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
    slaveKeeper_ = master_ = -1;
}

} // namespace kx::sim
