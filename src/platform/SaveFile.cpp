#include "platform/SaveFile.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace kx {

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const auto path = [](const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); };
    std::error_code ec; // either missing: not the same file
    return std::filesystem::equivalent(path(a), path(b), ec) && !ec;
}

bool OpenToSave(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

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
    if (error == QFileDevice::ResourceError) return QStringLiteral("the disk is full. Free some space and try again.");
    return reason;
}

QString WriteFailureText(const QFileDevice& file) { return WriteFailureText(file.error(), file.errorString()); }

} // namespace kx
