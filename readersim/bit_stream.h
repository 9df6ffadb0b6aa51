// Bit-level writer and reader for the photo codec: most significant bit first, with
// Exp-Golomb codes for small unsigned and signed integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class BitWriter {
public:
    void PutBit(int bit);
    void PutBits(uint32_t value, int count);
    // Exp-Golomb: n >= 0 in 2 * floor(log2(n + 1)) + 1 bits.
    void PutUnsigned(uint32_t n);
    // Zero as "1"; others as magnitude and sign.
    void PutSigned(int32_t n);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 8; // bits used in the last byte
};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Each returns nothing once the data runs out or a code is malformed.
    std::optional<int> GetBit();
    std::optional<uint32_t> GetUnsigned();
    std::optional<int32_t> GetSigned();

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_bit = 0;
};
