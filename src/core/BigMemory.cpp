#include "core/BigMemory.h"

#include "core/Parallel.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {
constexpr std::size_t kHuge = std::size_t(2) << 20;
constexpr std::size_t kBigFrom = std::size_t(4) << 20;

std::size_t MappedLength(std::size_t bytes) { return (bytes + kHuge - 1) & ~(kHuge - 1); }
} // namespace

void* AllocateBig(std::size_t bytes)
{
    if (bytes < kBigFrom) return std::malloc(bytes ? bytes : 1);
    const std::size_t length = MappedLength(bytes);
    // Ask for 2 MB more, then give back the unaligned head and the tail.
    void* raw = mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + kHuge;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, length, MADV_HUGEPAGE); // advice only: without it the block is still good
#endif
    return p;
}

void FreeBig(void* p, std::size_t bytes) noexcept
{
    if (!p) return;
    if (bytes < kBigFrom) std::free(p);
    else munmap(p, MappedLength(bytes));
}

namespace {

struct Stretch {
    std::size_t from = 0, to = 0; // bytes of the file
    std::size_t got = 0;          // read before the file ended
    int error = 0;                // errno of a failed read
    bool used = false;
};

// Reads s.from to s.to of the file into dst at the same offsets.
void ReadStretch(int fd, char* dst, Stretch& s)
{
    std::size_t at = s.from;
    while (at < s.to) {
        const std::size_t want = std::min<std::size_t>(s.to - at, std::size_t(1) << 30);
        const ssize_t n = pread(fd, dst + at, want, off_t(at));
        if (n > 0) {
            at += std::size_t(n);
        } else if (n == 0) {
            break; // the file ends sooner than it did when it was opened
        } else if (errno != EINTR) {
            s.error = errno;
            break;
        }
    }
    s.got = at - s.from;
}

} // namespace

FileBytes::~FileBytes() { Release(); }

void FileBytes::Release() noexcept
{
    FreeBig(block_, blockSize_);
    block_ = nullptr;
    blockSize_ = 0;
    read_.clear();
    view_ = {};
}

FileBytes::Result FileBytes::Load(const QString& path, QString* reason)
{
    Release();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason) *reason = f.errorString();
        return Result::NotOpened;
    }
    struct stat st {};
    if (!f.isSequential() && fstat(f.handle(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = std::size_t(st.st_size);
        char* block = static_cast<char*>(AllocateBig(size));
        if (!block) {
            if (reason) *reason = QString::fromLocal8Bit(std::strerror(ENOMEM));
            return Result::NotRead;
        }
        block_ = block;
        blockSize_ = size;
        // Stretches of whole 2 MB blocks, so no two threads fault in the same huge page. Each
        // stretch is noted at its first block.
        const std::size_t blocks = (size + kHuge - 1) / kHuge;
        std::vector<Stretch> stretches(blocks);
        ForEachPart(blocks, 4, [&](std::size_t b, std::size_t e) {
            Stretch& s = stretches[b];
            s.from = b * kHuge;
            s.to = std::min(e * kHuge, size);
            s.used = true;
            ReadStretch(f.handle(), block, s);
        });
        // The bytes run on until the first stretch that the file's end cut short.
        std::size_t have = 0;
        for (const Stretch& s : stretches) {
            if (!s.used) continue;
            if (s.error) {
                if (reason) *reason = QString::fromLocal8Bit(std::strerror(s.error));
                Release();
                return Result::NotRead;
            }
            have = s.from + s.got;
            if (s.got < s.to - s.from) break;
        }
        view_ = QByteArrayView(block, qsizetype(have));
        return Result::Ok;
    }
    read_ = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (reason) *reason = f.errorString();
        read_.clear();
        return Result::NotRead;
    }
    view_ = QByteArrayView(read_);
    return Result::Ok;
}

} // namespace kx
