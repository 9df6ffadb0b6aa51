// Reserving text buffers of many megabytes (an archive index of 100,000 slots is ~58 MB).
#pragma once

#include <cstddef>
#include <string>

// Reserves room for size bytes. Large reservations ask the kernel for huge pages, so
// filling the buffer takes a few dozen page faults instead of thousands.
void ReserveLargeBuffer(std::string& buffer, size_t size);
