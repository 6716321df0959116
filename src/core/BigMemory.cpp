#include "core/BigMemory.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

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

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept
{
    if (this != &o) {
        Unmap();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { Unmap(); }

void MappedFile::Unmap()
{
    if (data_) munmap(const_cast<char*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Map(int fd, std::size_t size)
{
    Unmap();
    if (fd < 0 || size == 0) return false;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return false;
#ifdef MADV_WILLNEED
    madvise(p, size, MADV_WILLNEED); // start reading ahead of the parse
#endif
    data_ = static_cast<const char*>(p);
    size_ = size;
    return true;
}

FileBytes::Result FileBytes::Load(const QString& path, QString* reason)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason) *reason = f.errorString();
        return Result::NotOpened;
    }
    if (f.size() > 0 && !f.isSequential() && mapped_.Map(f.handle(), std::size_t(f.size()))) {
        view_ = QByteArrayView(mapped_.Data(), qsizetype(mapped_.Size()));
        return Result::Ok; // the mapping outlives the descriptor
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
