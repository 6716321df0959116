#pragma once
// Shared by the update tests: the local server, scripted platform services and waiting.
#include "common/FullDisk.h"
#include "common/TempHome.h"
#include "link/LinkTestSupport.h"
#include "platform/Services.h"
#include "update/TestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kxtest {

inline QByteArray Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bytes that tell a cut or a shifted copy from the whole.
inline QByteArray Payload(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// The files left in a folder.
inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// Runs the event loop until everything posted so far has been handled, a deletion the loop may
// carry out included.
inline void HandlePosted()
{
    bool handled = false;
    QMetaObject::invokeMethod(qApp, [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitFor([&] { return handled; }));
}

using kx::test::OpenDescriptorIn;
using kx::test::PutInPlaceOf;

// How many bytes the file open under the descriptor holds.
inline qint64 OpenFileSize(int descriptor)
{
    struct stat st {};
    return ::fstat(descriptor, &st) == 0 ? qint64(st.st_size) : -1;
}

// While it lives, no file of this process may grow past the limit: a write across it is cut
// short and the next one fails with EFBIG (its signal ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = SIG_DFL;
};

// Counts the reads of the files in a folder from its making on (inotify).
class FolderReads {
public:
    explicit FolderReads(const QString& folder) : watch_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (watch_ >= 0 && inotify_add_watch(watch_, QFile::encodeName(folder).constData(), IN_ACCESS) < 0) {
            ::close(watch_);
            watch_ = -1;
        }
    }
    ~FolderReads()
    {
        if (watch_ >= 0) ::close(watch_);
    }
    FolderReads(const FolderReads&) = delete;
    FolderReads& operator=(const FolderReads&) = delete;
    bool Watching() const { return watch_ >= 0; }
    int Count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(watch_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ACCESS) && !(event->mask & IN_ISDIR)) ++reads_; // not the listing
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return reads_;
    }

private:
    int watch_;
    int reads_ = 0;
};

} // namespace kxtest
