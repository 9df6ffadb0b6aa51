// Huge-page advice for large buffers; without kernel support it is a plain reserve.
#include "large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

} // namespace

void ReserveLargeBuffer(std::string& buffer, size_t size)
{
    buffer.reserve(size);
    if (buffer.capacity() < 2 * kHugePage)
        return;
    // Only whole pages inside the buffer are advised; the advice is a hint and may fail.
    const auto start = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
