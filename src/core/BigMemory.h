#pragma once
// Memory for the big arrays of a loaded data file (its bytes, record entries, day index, sort
// orders), and a whole file's bytes read into it.
//
// Filling fresh memory costs one page fault per 4 KB page, which for arrays of tens of megabytes
// takes longer than the work that fills them. From 4 MB up, blocks therefore come straight from
// the kernel, aligned to 2 MB and marked for transparent huge pages where the kernel gives them on
// request: one fault per 2 MB. Smaller blocks come from malloc.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kx {

void* AllocateBig(std::size_t bytes);              // nullptr when there is no memory
void FreeBig(void* p, std::size_t bytes) noexcept; // bytes as given to AllocateBig

// A standard allocator over AllocateBig. Elements made without a value are left uninitialised
// (resize() of an array that is filled right after costs no clearing pass).
template <class T>
struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* p = AllocateBig(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const BigAllocator&, const BigAllocator&) { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

// A file's bytes read whole into the program's own memory (never mapped: a file truncated or
// replaced underneath must not take the bytes away), or bytes already in memory. A regular file
// is read into a block from AllocateBig by several threads at once, each with pread over its own
// stretch; anything else (a pipe) is read to its end. The bytes stay in place while the object
// lives (the view points into them).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    enum class Result { Ok, NotOpened, NotRead };
    // Reads the file; on failure *reason gets the system's words for it. A file that shrinks
    // while it is read gives the bytes up to where it ended.
    Result Load(const QString& path, QString* reason);
    // Takes bytes already in memory instead.
    void Adopt(QByteArray bytes)
    {
        Release();
        read_ = std::move(bytes);
        view_ = QByteArrayView(read_);
    }
    QByteArrayView View() const { return view_; }

private:
    void Release() noexcept;
    void* block_ = nullptr; // from AllocateBig
    std::size_t blockSize_ = 0;
    QByteArray read_;
    QByteArrayView view_;
};

} // namespace kx
