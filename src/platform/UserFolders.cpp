#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kx {

QString UserDirsProblem()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return path + " is not a file that can be read: it is a folder.";
    if (S_ISFIFO(st.st_mode)) return path + " is not a file that can be read: it is a named pipe.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return path + " is not a file that can be read: it is a device.";
    if (!S_ISREG(st.st_mode)) return path + " is not a file that can be read: it is not a plain file.";
    constexpr qint64 kLimit = 1 << 20;
    if (st.st_size > kLimit) return path + " is not read: it is larger than " + QString::number(kLimit) + " bytes.";
    return {};
}

QString XdgUserFolders::GetShellFolder(const QString& name) const
{
    if (name == QLatin1String("Personal")) {
        // Never fall back to the file system root, however it is written ("/./"): an unset
        // Documents folder means home.
        // Qt would read a list that is no plain file without end; without one it means ~/Documents.
        if (!UserDirsProblem().isEmpty()) return QDir::cleanPath(QDir::homePath() + "/Documents");
        const QString docs = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        // The XDG rules allow only "$HOME/..." or a full path there; a relative one is invalid and
        // would put the folder tree wherever the program was started.
        if (!docs.isEmpty() && QDir::isRelativePath(docs)) return QDir::cleanPath(QDir::homePath() + "/Documents");
        if (docs.isEmpty() || QDir(docs).isRoot()) return QDir::cleanPath(QDir::homePath());
        return docs;
    }
    if (name == QLatin1String("AppData")) {
        const QString data = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        if (data.isEmpty() || QDir(data).isRoot()) return QDir::cleanPath(QDir::homePath() + "/.local/share");
        return data;
    }
    return {};
}

} // namespace kx
