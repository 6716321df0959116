#pragma once
// A full disk without root: the file this process has open in a folder (a save's own file, which
// may have no name there yet) is swapped for /dev/full, so every later write to it fails as on a
// full disk (ENOSPC).
#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace kx::test {

// The descriptor under which this process has a file of the folder open, found through /proc (a
// temporary file may have no name in the folder yet); -1 when none.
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

// Opens the device in the place of the file open under the descriptor: the program writes on
// into it through the file it opened ("/dev/full": the disk is full from then on).
inline bool PutInPlaceOf(int descriptor, const char* device, int flags)
{
    const int other = ::open(device, flags | O_CLOEXEC);
    if (other < 0) return false;
    const bool done = ::dup2(other, descriptor) == descriptor;
    ::close(other);
    return done;
}

// Puts /dev/full in the place of the file open in the folder; false when none is open.
inline bool FillDiskUnder(const QString& folder)
{
    const int descriptor = OpenDescriptorIn(folder);
    return descriptor >= 0 && PutInPlaceOf(descriptor, "/dev/full", O_WRONLY);
}

// While it lives, the disk under the folder (sub-folders too) is full for every save: each save
// file opened there writes into /dev/full from its first byte. filled() counts those saves, so a
// test sees that the writer went through the save helper at all.
class FullDiskForSaves {
public:
    explicit FullDiskForSaves(const QString& folder) : count_(std::make_shared<std::atomic<int>>(0))
    {
        const QString inside = Resolved(folder) + "/";
        kx::SetSaveOpenedHook([inside, count = count_](QSaveFile& file) {
            const QString at = Resolved(QFileInfo(file.fileName()).absolutePath()) + "/";
            if (at.startsWith(inside) && PutInPlaceOf(file.handle(), "/dev/full", O_WRONLY)) ++*count;
        });
    }
    ~FullDiskForSaves() { kx::SetSaveOpenedHook({}); }
    FullDiskForSaves(const FullDiskForSaves&) = delete;
    FullDiskForSaves& operator=(const FullDiskForSaves&) = delete;

    int filled() const { return *count_; }

private:
    // A folder as the system names it, links resolved; one not made yet as written.
    static QString Resolved(const QString& folder)
    {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
    }

    std::shared_ptr<std::atomic<int>> count_;
};

// While it lives, no file of this process grows past the given size: a nearly full disk, where the
// write that reaches the limit is written in part and the next one fails (EFBIG, "File too large").
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*signal_)(int) = nullptr;
};

} // namespace kx::test
