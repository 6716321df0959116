#include "platform/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace kx {

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto path = [](const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); };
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
    if (reason) *reason = WriteFailureText(file);
    file.cancelWriting();
    return false;
}

bool WriteAll(QIODevice& device, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qint64 n = device.write(bytes.data(), bytes.size());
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

QString AsSentence(const QString& reason) { return reason.endsWith('.') ? reason : reason + '.'; }

QString WriteFailureText(const QFileDevice& file) { return WriteFailureText(file.error(), file.errorString()); }

} // namespace kx
