#include "Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
    // A read that finds nothing waits for what the terminal still holds to reach its input
    // queue, so the loop ends only once nothing is left anywhere.
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(slaveKeeper_, buf, sizeof buf);
        if (n > 0) {
            taken.append(buf, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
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
