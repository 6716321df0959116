#include "platform/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kx {

QString XdgUserFolders::GetShellFolder(const QString& name) const
{
    if (name == QLatin1String("Personal")) {
        // Never fall back to the file system root, however it is written ("/./"): an unset
        // Documents folder means home.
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
