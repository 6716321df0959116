#include "core/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using kx::ForEachPart;

namespace {

// Every index visited exactly once, in contiguous parts, the first part on the calling thread.
void CheckCovers(std::size_t n, std::size_t minPart)
{
    std::vector<std::atomic<int>> seen(n);
    std::atomic<bool> firstHere{false};
    const auto caller = std::this_thread::get_id();
    ForEachPart(n, minPart, [&](std::size_t b, std::size_t e) {
        ASSERT_LE(b, e);
        ASSERT_LE(e, n);
        if (b == 0) firstHere = std::this_thread::get_id() == caller;
        for (std::size_t i = b; i < e; ++i) ++seen[i];
    });
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(seen[i], 1) << "n " << n << " index " << i;
    }
    if (n > 0) {
        EXPECT_TRUE(firstHere) << "n " << n;
    }
}

} // namespace

TEST(ForEachPart, EveryIndexOnceAndTheFirstPartOnTheCaller)
{
    for (const auto& [n, minPart] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 1}, {1, 1}, {2, 1}, {7, 1}, {8, 1}, {9, 1}, {100, 1}, {100, 30}, {100, 200}, {1000, 0}})
        CheckCovers(n, minPart);
}

TEST(ForEachPart, CallsFromManyThreadsAndFromInsideAPartAllFinish)
{
    // More callers than pool threads, each part calling again: parts no pool thread reaches are
    // run by their caller, so nothing waits on a full pool.
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 12; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                ForEachPart(8, 1, [&](std::size_t b, std::size_t e) {
                    ForEachPart(16, 1, [&](std::size_t b2, std::size_t e2) { total += (e - b) * (e2 - b2); });
                });
        });
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(total, std::size_t(12 * 50 * 8 * 16));
}
