/*
 * Writes files whole through QSaveFile and decides where the program may write its own files. A
 * save runs OpenToSave (an unbuffered open, then the test hook), WriteAll and commit in that
 * order, each only after the one before succeeded, and WriteFailureText turns a failure into text
 * for the user. The hook is one process-wide function shared under a mutex. KindOfMode, KindAt and
 * OwnFileProblem read a path's mode with stat or lstat and open nothing.
 */
#include "platform/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace kx {

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto path = [](const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); };
    // The error_code overload of equivalent does not throw; any failure leaves ec set and the
    // result false.
    std::error_code ec; // either missing: not the same file
    return std::filesystem::equivalent(path(a), path(b), ec) && !ec;
}

namespace {

std::mutex hookLock;
std::function<void(QSaveFile&)>& OpenedHook()
{
    static std::function<void(QSaveFile&)> hook;
    return hook;
}

} // namespace

void SetSaveOpenedHook(std::function<void(QSaveFile&)> hook)
{
    const std::lock_guard lock(hookLock);
    OpenedHook() = std::move(hook);
}

bool OpenToSave(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    // The hook is copied under the lock and called after the lock is released, so a hook that
    // calls SetSaveOpenedHook does not lock the non-recursive mutex twice.
    std::function<void(QSaveFile&)> hook;
    {
        const std::lock_guard lock(hookLock);
        hook = OpenedHook();
    }
    if (hook) hook(file);
    return true;
}

bool SaveWholeFile(const QString& path, QByteArrayView bytes, QString* reason)
{
    QSaveFile file(path);
    if (OpenToSave(file) && WriteAll(file, bytes) && file.commit()) return true;
    // Reached when any of the three steps fails; cancelWriting then drops the uncommitted data, so
    // the file at path keeps what it held.
    if (reason) *reason = WriteFailureText(file);
    file.cancelWriting();
    return false;
}

QString KindOfMode(unsigned mode)
{
    if (S_ISREG(mode)) return QStringLiteral("a file");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    return QStringLiteral("not a plain file");
}

QString KindAt(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return KindOfMode(st.st_mode);
}

QString OwnFileProblem(const QString& path)
{
    struct stat st {};
    // lstat: the name itself, never what a link there points at.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    // Example: a dangling link at /a/b gives "/a/b is passed over: it is a symbolic link to
    // nothing, and the program writes no file through one."; a folder there gives "/a/b is passed
    // over: it is a folder."
    const QString start = path + " is passed over: it is ";
    if (S_ISLNK(st.st_mode))
        return start + (KindAt(path).isEmpty() ? QStringLiteral("a symbolic link to nothing")
                                               : QStringLiteral("a symbolic link")) +
               ", and the program writes no file through one.";
    return start + KindOfMode(st.st_mode) + ".";
}

bool SaveOwnFile(const QString& path, QByteArrayView bytes, QString* reason)
{
    if (const QString problem = OwnFileProblem(path); !problem.isEmpty()) {
        if (reason) *reason = problem;
        return false;
    }
    // The save file renames onto the name itself: what a race puts there after its open is
    // replaced, never written through.
    return SaveWholeFile(path, bytes, reason);
}

bool WriteAll(QIODevice& device, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 n = device.write(bytes.data(), bytes.size());
        // A result of 0 or -1 ends the loop; a short positive count slices off what went out, so
        // 10 bytes with 6 written leave 4 for the next pass. Empty input returns true without a
        // write.
        if (n <= 0) return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

QString WriteFailureText(QFileDevice::FileError error, const QString& reason)
{
    if (error == QFileDevice::ResourceError || reason == qt_error_string(ENOSPC))
        return QStringLiteral("the disk is full. Free some space and try again.");
    return reason;
}

// Example: "Permission denied" becomes "Permission denied."; a text already ending in a full stop
// is kept.
QString AsSentence(const QString& reason) { return reason.endsWith('.') ? reason : reason + '.'; }

QString WriteFailureText(const QFileDevice& file) { return WriteFailureText(file.error(), file.errorString()); }

} // namespace kx
