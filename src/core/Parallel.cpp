#include "core/Parallel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kx {

namespace {

// One call's parts, on the caller's stack. Parts are taken by number, by the caller and by pool
// threads alike, so a busy pool never holds a call up.
struct Parts {
    const std::function<void(std::size_t, std::size_t)>* work;
    std::size_t n = 0, count = 0;
    std::size_t next = 1; // part 0 is the caller's
    std::size_t done = 0;
    int helpers = 0;      // pool threads inside this call
    Parts* queued = nullptr;
    std::condition_variable finished;
};

// Threads that live on between calls: starting threads for every call costs more than a small
// call's work. The calls waiting for help form a list; a thread takes parts of the first.
class Pool {
public:
    static Pool& Instance()
    {
        static Pool pool;
        return pool;
    }

    void Run(Parts& p)
    {
        std::unique_lock<std::mutex> lock(m_);
        Start(lock);
        p.queued = queue_;
        queue_ = &p;
        wake_.notify_all();
        lock.unlock();
        (*p.work)(0, p.n / p.count);
        lock.lock();
        ++p.done;
        TakeParts(p, lock);
        Unqueue(p);
        // Parts taken by pool threads are finished by them; they leave before the call returns.
        p.finished.wait(lock, [&] { return p.done == p.count && p.helpers == 0; });
    }

    ~Pool()
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    void Start(std::unique_lock<std::mutex>&)
    {
        if (!threads_.empty()) return;
        for (std::size_t i = 1; i < ParallelCores(); ++i) threads_.emplace_back([this] { Serve(); });
    }

    // Runs parts of p, unlocked, until none is left to take.
    void TakeParts(Parts& p, std::unique_lock<std::mutex>& lock)
    {
        while (p.next < p.count) {
            const std::size_t k = p.next++;
            lock.unlock();
            (*p.work)(p.n * k / p.count, p.n * (k + 1) / p.count);
            lock.lock();
            ++p.done;
        }
    }

    void Unqueue(Parts& p)
    {
        for (Parts** q = &queue_; *q; q = &(*q)->queued) {
            if (*q == &p) {
                *q = p.queued;
                return;
            }
        }
    }

    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || queue_; });
            if (stop_) return;
            Parts& p = *queue_;
            ++p.helpers;
            TakeParts(p, lock);
            Unqueue(p);
            --p.helpers;
            if (p.done == p.count && p.helpers == 0) p.finished.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::vector<std::thread> threads_;
    Parts* queue_ = nullptr;
    bool stop_ = false;
};

} // namespace

std::size_t ParallelCores()
{
    static const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return cores;
}

void ForEachPart(std::size_t n, std::size_t minPart, const std::function<void(std::size_t, std::size_t)>& work)
{
    if (n == 0) return;
    const std::size_t count = std::clamp<std::size_t>(n / std::max<std::size_t>(minPart, 1), 1, ParallelCores());
    if (count == 1) {
        work(0, n);
        return;
    }
    Parts parts;
    parts.work = &work;
    parts.n = n;
    parts.count = count;
    Pool::Instance().Run(parts);
}

} // namespace kx
