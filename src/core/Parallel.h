#pragma once
// Splitting a loop over many records across the machine's cores.
#include <cstddef>
#include <functional>

namespace kx {

// The cores that parallel work uses: the machine's, 1 to 8. Read once (the system call behind it
// costs more than a small part's work).
std::size_t ParallelCores();

// Runs work(begin, end) over [0, n) in contiguous parts, each of at least minPart elements (at
// most one part per core, and 8): the first part on this thread, the others on the program's
// pool of threads or, where no pool thread has taken them, on this thread too. Returns once every
// part is done. work must not throw.
void ForEachPart(std::size_t n, std::size_t minPart, const std::function<void(std::size_t, std::size_t)>& work);

} // namespace kx
