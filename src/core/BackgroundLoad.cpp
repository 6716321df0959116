#include "core/BackgroundLoad.h"

#include <QThread>

namespace kx {

BackgroundLoad::BackgroundLoad(QObject* parent) : QObject(parent)
{
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, [this] { emit progressed(Percent()); });
}

BackgroundLoad::~BackgroundLoad() { progress_->cancelled = true; }

void BackgroundLoad::Start(Work work)
{
    if (running_) return;
    running_ = true;
    // The thread keeps the progress alive by itself, so this object may go while it runs.
    std::shared_ptr<Progress> progress = progress_;
    QThread* thread = QThread::create([work = std::move(work), progress] { work(*progress); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this] {
        running_ = false;
        poll_.stop();
        emit finished();
    });
    poll_.start();
    thread->start();
}

} // namespace kx
