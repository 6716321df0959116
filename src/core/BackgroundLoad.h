#pragma once
// Work that would freeze a window (reading a large data file) run on a thread of its own. The
// window polls the percentage and gets one finished signal on its own thread; it never waits.
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace kx {

class BackgroundLoad : public QObject {
    Q_OBJECT
public:
    // What the work may look at while it runs: set percent as it goes, stop early when cancelled.
    struct Progress {
        std::atomic<int> percent{0};
        std::atomic<bool> cancelled{false};
    };
    using Work = std::function<void(Progress& progress)>;

    explicit BackgroundLoad(QObject* parent = nullptr);
    // Cancels work still running; its thread finishes on its own and frees itself.
    ~BackgroundLoad() override;

    // Runs work on a new thread. One start per object.
    void Start(Work work);
    bool Running() const { return running_; }
    int Percent() const { return progress_->percent.load(std::memory_order_relaxed); }

signals:
    // The percentage, at most every 100 ms while the work runs.
    void progressed(int percent);
    // On this object's thread, after the work has returned.
    void finished();

private:
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    QTimer poll_;
    bool running_ = false;
};

} // namespace kx
