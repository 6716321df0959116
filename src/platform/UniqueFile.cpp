/*
 * Creates a file under a random name that nothing else held, then keeps following that one file by
 * the device and inode recorded when it was created. Path, Reader, ReadAll, MoveTo and Remove find
 * something only after Create has succeeded. Each of them checks the open handle or the created
 * name against that device and inode before trusting it. Path finds the current name through
 * /proc/self/fd, and MoveTo and Remove act on that name.
 */
#include "platform/UniqueFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

QString SystemError(int error) { return qt_error_string(error); }

// lstat: a symbolic link at the name has an inode of its own, so it never matches.
bool SameInode(const QByteArray& path, quint64 device, quint64 inode)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

} // namespace

UniqueFile::~UniqueFile() { Close(); }

bool UniqueFile::Create(const QString& folder, const QString& prefix, const QString& suffix, QString* error)
{
    Close();
    // Starting at EEXIST lets the first pass run; only EEXIST tries another name, and any other
    // error (EACCES, say) ends the loop and is reported.
    int lastError = EEXIST;
    // Another file at a random name is all but impossible; a few tries cover it.
    for (int attempt = 0; attempt < 16 && lastError == EEXIST; ++attempt) {
        const QString word = QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString path = folder + "/" + prefix + word + suffix;
        // O_CREAT with O_EXCL fails with EEXIST when anything stands at the name, a symbolic link
        // included, so the file opened is always a new one.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (!file_.open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            // The name was created by this call, so it is removed again when file_ cannot take the
            // descriptor.
            const QString reason = file_.errorString();
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            if (error) *error = reason;
            return false;
        }
        struct stat st {};
        ::fstat(fd, &st);
        device_ = st.st_dev;
        inode_ = st.st_ino;
        created_ = path;
        word_ = word;
        return true;
    }
    // After 16 names found taken, the reason is the system's text for EEXIST.
    if (error) *error = SystemError(lastError);
    return false;
}

bool UniqueFile::HandleIsTheFile() const
{
    struct stat held {};
    return file_.isOpen() && ::fstat(file_.handle(), &held) == 0 && held.st_dev == device_ && held.st_ino == inode_;
}

QString UniqueFile::Path() const
{
    if (!file_.isOpen()) return {};
    const QByteArray created = QFile::encodeName(created_);
    // When the handle is not the created file, the created name is the only lead, and it counts
    // only while it still holds the recorded inode.
    if (!HandleIsTheFile()) return SameInode(created, device_, inode_) ? created_ : QString();
    struct stat held {};
    // A link count of zero means every name of the file is gone.
    if (::fstat(file_.handle(), &held) != 0 || held.st_nlink == 0) return {}; // deleted
    // The system knows where the file is now, a renamed folder included.
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(file_.handle());
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n > 0) {
        const QByteArray now(buffer, n);
        if (SameInode(now, device_, inode_)) return QFile::decodeName(now);
    }
    return SameInode(created, device_, inode_) ? created_ : QString();
}

QIODevice* UniqueFile::Reader(QString* error)
{
    if (!file_.isOpen()) {
        if (error) *error = QStringLiteral("the file is not open");
        return nullptr;
    }
    if (HandleIsTheFile()) {
        if (file_.seek(0)) return &file_;
        if (error) *error = file_.errorString();
        return nullptr;
    }
    // Opened by its own name, and used only if it is the file created.
    if (byName_.isOpen()) byName_.close();
    // O_NONBLOCK keeps the open from waiting when a named pipe now stands at the name; the fstat
    // comparison that follows refuses anything but the created file.
    const int fd = ::open(QFile::encodeName(created_).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
        if (error) *error = fd < 0 ? SystemError(errno) : QStringLiteral("the file is no longer there");
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    if (!byName_.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (error) *error = byName_.errorString();
        ::close(fd);
        return nullptr;
    }
    return &byName_;
}

bool UniqueFile::ReadAll(QByteArray& bytes, QString* error)
{
    // bytes is cleared first; a read error returns false with the blocks read so far still in it.
    bytes.clear();
    QIODevice* in = Reader(error);
    if (!in) return false;
    char block[65536];
    for (;;) {
        const qint64 n = in->read(block, sizeof block);
        if (n < 0) {
            if (error) *error = in->errorString();
            return false;
        }
        if (n == 0) return true;
        bytes.append(block, n);
    }
}

bool UniqueFile::MoveTo(const QString& to, QString* error)
{
    const QString from = Path();
    if (from.isEmpty()) {
        if (error) *error = QStringLiteral("the file is no longer there");
        return false;
    }
    return RenameNoReplace(from, to, error);
}

void UniqueFile::Remove()
{
    const QString path = Path();
    if (!path.isEmpty()) ::unlink(QFile::encodeName(path).constData());
    Close();
}

void UniqueFile::Close()
{
    if (byName_.isOpen()) byName_.close();
    if (file_.isOpen()) file_.close();
}

bool RenameNoReplace(const QString& from, const QString& to, QString* error)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    // RENAME_NOREPLACE fails with EEXIST when to is taken, rather than replacing it.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    int e = errno;
    // A file system without the no-replace rename: a hard link also fails where a name is taken.
    if (e == EINVAL || e == ENOSYS) {
        // link leaves from in place until the new name exists; removing from afterwards completes
        // the move.
        if (::link(a.constData(), b.constData()) == 0) {
            ::unlink(a.constData());
            return true;
        }
        e = errno;
    }
    if (error) *error = SystemError(e);
    return false;
}

} // namespace kx
