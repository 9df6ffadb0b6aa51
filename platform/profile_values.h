// The value side of the profile functions: copying a value or a list of names into a
// caller's fixed buffer, the integer parse, and the struct (hex plus checksum) form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Copies a value into buffer (size > 0): at most size - 1 bytes, never half a GBK pair,
// then a zero. Returns the bytes copied, or size - 1 when the value was cut.
uint32_t CopyProfileValue(std::string_view value, char* buffer, uint32_t size);

// Copies names as a list (each ending with a zero, a second zero after the last).
// Returns the bytes written without the final zero; a list cut short returns size - 2.
uint32_t CopyProfileNameList(const std::vector<std::string_view>& names, char* buffer, uint32_t size);

// The default value as the read functions use it: null is "", trailing spaces removed.
std::string_view ProfileDefault(const char* defaultValue);

// The integer of a value: optional sign, optional lower-case 0x / 0o / 0b prefix, digits
// up to the first invalid one, wrapping modulo 2^32.
uint32_t ParseProfileInt(std::string_view text);

// Decodes a struct value of exactly 2 * size + 2 hex digits with a matching checksum.
std::optional<std::string> DecodeProfileStruct(std::string_view value, uint32_t size);

// The same into size bytes at buffer, without a copy; on false the buffer may hold part
// of the value.
bool DecodeProfileStructInto(std::string_view value, void* buffer, uint32_t size);

// Bytes offset .. offset + count of a struct value of size bytes, decoded without the
// checksum test: a quick look before the whole value is read.
bool DecodeProfileStructPart(std::string_view value, uint32_t size, uint32_t offset, void* buffer, uint32_t count);
