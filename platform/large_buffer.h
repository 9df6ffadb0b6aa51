// Buffers of many megabytes (an archive index of 100,000 slots is ~58 MB).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// Reserves room for size bytes. Large reservations ask the kernel for huge pages, so
// filling the buffer takes a few dozen page faults instead of thousands.
void ReserveLargeBuffer(std::string& buffer, size_t size);

// Bytes read from a file. Unlike a string, the room is not cleared before it is filled,
// so a large file is read straight into fresh pages instead of being zeroed first and
// then overwritten. Large buffers get huge pages as above.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::string_view bytes);

    // Makes room for at least capacity bytes; the bytes held stay.
    void Reserve(size_t capacity);
    // Sets how many bytes are held, at most the capacity; room past the old size holds
    // whatever was written there.
    void SetSize(size_t size) { m_size = size; }

    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    std::string_view view() const { return {m_data.get(), m_size}; }
    operator std::string_view() const { return view(); }

private:
    struct Free {
        void operator()(char* data) const { std::free(data); }
    };
    std::unique_ptr<char, Free> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
