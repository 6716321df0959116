/*
 * Gives each test a fresh user: a temporary home with its documents folder made, and the program
 * values reset when it is made and again when it ends.
 */
#include "UiTestSupport.h"

#include "common/Files.h"

#include <QDir>
#include <QFileInfo>

namespace kx::test {

FreshUser::FreshUser()
{
    QDir().mkpath(Documents());
    ResetAppState();
}

FreshUser::~FreshUser() { ResetAppState(); }

void FreshUser::Write(const QString& path, const QByteArray& bytes) const
{
    // The parent folders come first, so a path several folders deep in the temporary home can be
    // written.
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, bytes);
}

QString ReadText(const QString& path) { return QString::fromUtf8(ReadAll(path)); }

} // namespace kx::test
