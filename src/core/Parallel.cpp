#include "core/Parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace kx {

void ForEachPart(std::size_t n, std::size_t minPart, const std::function<void(std::size_t, std::size_t)>& work)
{
    if (n == 0) return;
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t parts = std::clamp<std::size_t>(n / std::max<std::size_t>(minPart, 1), 1, cores);
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    for (std::size_t p = 1; p < parts; ++p) workers.emplace_back(work, n * p / parts, n * (p + 1) / parts);
    work(0, n / parts);
    for (std::thread& w : workers) w.join();
}

} // namespace kx
