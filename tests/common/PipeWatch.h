#pragma once
// A named pipe that notes whether anything opened it to read. Opening one to read blocks until a
// writer comes, so a program that reads it would hang: here a writer keeps coming, so every read
// (a picture reader may open a file more than once) ends at once.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx::test {

class PipeWatch {
public:
    explicit PipeWatch(const QString& path) : path_(path.toLocal8Bit())
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_) writer_ = std::thread([this] {
            while (!stop_) {
                // Succeeds only while a reader has the pipe open or waits to; closing at once gives
                // it the end.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PipeWatch()
    {
        if (!made_) return;
        stop_ = true;
        writer_.join();
    }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    bool Made() const { return made_; }
    bool Opened() const { return opened_; }
    QString Path() const { return QString::fromLocal8Bit(path_); }
    QString Url() const { return QUrl::fromLocalFile(Path()).toString(); }
    // The path from the working folder, climbing out of it with "..".
    QString RelativePath() const { return QDir::current().relativeFilePath(Path()); }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

} // namespace kx::test
