#include "platform/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace kx {

QString XdgUserFolders::GetShellFolder(const QString& name) const
{
    if (name == QLatin1String("Personal")) {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Never fall back to the file system root: an unset Documents folder means home.
        if (docs.isEmpty() || QDir(docs).isRoot()) docs = QDir::homePath();
        return QDir::cleanPath(docs);
    }
    if (name == QLatin1String("AppData")) {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty() || QDir(data).isRoot()) data = QDir::homePath() + "/.local/share";
        return QDir::cleanPath(data);
    }
    return {};
}

} // namespace kx
