#pragma once
// Splitting a loop over many records across the machine's cores.
#include <cstddef>
#include <functional>

namespace kx {

// Runs work(begin, end) over [0, n) in contiguous parts, each of at least minPart elements, one
// part on this thread and the others on threads of their own (at most one per core, and 8).
// Returns once every part is done. work must not throw.
void ForEachPart(std::size_t n, std::size_t minPart, const std::function<void(std::size_t, std::size_t)>& work);

} // namespace kx
