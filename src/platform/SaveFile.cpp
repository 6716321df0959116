#include "platform/SaveFile.h"

#include <QFile>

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

} // namespace kx
