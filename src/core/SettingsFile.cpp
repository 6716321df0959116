#include "core/SettingsFile.h"

#include "core/AppLog.h"
#include "platform/SaveFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

SettingsFileRead Refused(const QString& reason)
{
    SettingsFileRead r;
    r.outcome = SettingsFileRead::Outcome::Refused;
    r.reason = reason;
    return r;
}

SettingsFileRead NotAFile(const QString& path, mode_t mode)
{
    return Refused(path + " is not a file that can be read: it is " + KindOfMode(mode) + ".");
}

SettingsFileRead Failed(const QString& path, int error)
{
    return Refused(path + " cannot be read: " + QString::fromLocal8Bit(std::strerror(error)) + ".");
}

bool Gone(int error) { return error == ENOENT || error == ENOTDIR; }

} // namespace

SettingsFileRead ReadFileToBound(const QString& path, qint64 maxBytes)
{
    if (path.isEmpty()) return {};
    const QByteArray native = QFile::encodeName(path);
    // Looked at first, so a pipe or a device is not even opened (opening some devices acts on them).
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return Gone(errno) ? SettingsFileRead{} : Failed(path, errno);
    if (!S_ISREG(st.st_mode)) return NotAFile(path, st.st_mode);
    // It may be swapped for a pipe in between: the open must not wait, and the opened file is
    // what is checked.
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Gone(errno) ? SettingsFileRead{} : Failed(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) return Failed(path, errno);
    if (!S_ISREG(st.st_mode)) return NotAFile(path, st.st_mode);
    const auto tooLarge = [&] {
        return Refused(path + " is not read: it is larger than " + QString::number(maxBytes) + " bytes.");
    };
    if (st.st_size > maxBytes) return tooLarge();

    // The size said may be stale (the file still grows): one byte past the bound tells.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qint64 have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > maxBytes) return tooLarge();
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, 2 * have + 4096)));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failed(path, errno);
        }
        if (got == 0) break;
        have += got;
    }
    if (have > maxBytes) return tooLarge();
    bytes.truncate(qsizetype(have));
    SettingsFileRead r;
    r.outcome = SettingsFileRead::Outcome::Read;
    r.bytes = std::move(bytes);
    return r;
}

SettingsFileRead ReadSettingsFile(const QString& path, qint64 maxBytes)
{
    SettingsFileRead r = ReadFileToBound(path, maxBytes);
    if (r.outcome == SettingsFileRead::Outcome::Refused)
        WriteLog(r.reason + " It is passed over as if it were not there.");
    return r;
}

} // namespace kx
