#pragma once
// Programs of the build tree a test belongs to, found from the test program's own folder
// (tests/<area>/ in the tree), so that a build tree moved elsewhere runs its own programs.
// The folder the tree was built in is the fallback.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace kx::test {

// rel: a path inside the build tree, such as "tools/kxsim/kxsim".
inline QString BuildTreeFile(const QString& rel)
{
    const QString here = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../../" + rel);
    if (QFileInfo::exists(here)) return here;
#ifdef KX_BINARY_DIR
    return QStringLiteral(KX_BINARY_DIR) + "/" + rel;
#else
    return here;
#endif
}

} // namespace kx::test
