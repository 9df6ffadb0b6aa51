// Huge-page advice for large buffers; without kernel support they are plain allocations.
#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Only whole pages inside the buffer are advised; the advice is a hint and may fail.
void AdviseHugePages(const char* data, size_t size)
{
    if (size < 2 * kHugePage)
        return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void ReserveLargeBuffer(std::string& buffer, size_t size)
{
    buffer.reserve(size);
    AdviseHugePages(buffer.data(), buffer.capacity());
}

void* AllocateLargeBlock(size_t size)
{
    void* block = std::malloc(std::max<size_t>(size, 1));
    if (!block)
        throw std::bad_alloc();
    AdviseHugePages(static_cast<const char*>(block), size);
    return block;
}

FileBytes::FileBytes(std::string_view bytes)
{
    Reserve(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data());
    m_size = bytes.size();
}

void FileBytes::Reserve(size_t capacity)
{
    if (capacity <= m_capacity && m_data)
        return;
    // A fresh block, not realloc: huge-page advice must come before the first touch.
    std::unique_ptr<char, Free> grown(static_cast<char*>(AllocateLargeBlock(capacity)));
    if (m_size)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
}
