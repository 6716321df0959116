#pragma once
// A full disk without root: the file this process has open in a folder (a save's own file, which
// may have no name there yet) is swapped for /dev/full, so every later write to it fails as on a
// full disk (ENOSPC).
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kx::test {

// The descriptor under which this process has a file of the folder open (found through /proc);
// -1 when none.
inline int OpenDescriptorIn(const QString& folder)
{
    const std::string inside = QFileInfo(folder).canonicalFilePath().toStdString() + "/";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError).string().starts_with(inside))
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Puts /dev/full in the place of the file open in the folder; false when none is open.
inline bool FillDiskUnder(const QString& folder)
{
    const int descriptor = OpenDescriptorIn(folder);
    if (descriptor < 0) return false;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) return false;
    const bool done = ::dup2(full, descriptor) == descriptor;
    ::close(full);
    return done;
}

} // namespace kx::test
