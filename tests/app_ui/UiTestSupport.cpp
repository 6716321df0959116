#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx::test {

namespace {
const char* const kVars[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
}

FreshUser::FreshUser()
{
    for (int i = 0; i < 4; ++i) {
        had_[i] = qEnvironmentVariableIsSet(kVars[i]);
        saved_[i] = qgetenv(kVars[i]);
    }
    qputenv("HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QDir().mkpath(Documents());
    ResetAppState();
}

FreshUser::~FreshUser()
{
    for (int i = 0; i < 4; ++i) {
        if (had_[i]) qputenv(kVars[i], saved_[i]);
        else qunsetenv(kVars[i]);
    }
    ResetAppState();
}

void FreshUser::Write(const QString& path, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

} // namespace kx::test
