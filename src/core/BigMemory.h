#pragma once
// Memory for the big arrays of a loaded data file (record entries, day index, sort orders) and a
// read-only view of a whole file.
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

// A whole file mapped read-only: the page cache is the buffer, nothing is copied. The view stays
// valid while the object lives. Only regular files of known size are mapped.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& o) noexcept { *this = std::move(o); }
    MappedFile& operator=(MappedFile&& o) noexcept;
    ~MappedFile();

    // Maps the file open as `fd` (size bytes); false when it cannot be mapped (the caller then
    // reads it). The descriptor may be closed afterwards.
    bool Map(int fd, std::size_t size);
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    void Unmap();
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// A file's bytes for reading: a regular file is mapped, anything else (a pipe, a file that cannot
// be mapped) is read whole; or bytes already in memory. Stays in place (the view points into it).
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    enum class Result { Ok, NotOpened, NotRead };
    // Maps or reads the file; on failure *reason gets the system's words for it.
    Result Load(const QString& path, QString* reason);
    // Takes bytes already in memory instead.
    void Adopt(QByteArray bytes)
    {
        read_ = std::move(bytes);
        view_ = QByteArrayView(read_);
    }
    QByteArrayView View() const { return view_; }

private:
    MappedFile mapped_;
    QByteArray read_;
    QByteArrayView view_;
};

} // namespace kx
