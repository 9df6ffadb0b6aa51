// Bit-level writer and reader for the photo codec.
#include "readersim/bit_stream.h"

namespace {
// Longer codes than this never occur in a photo; they mark damaged data.
constexpr int kMaxPrefixZeros = 20;
}

// Fills each byte from its highest bit down. m_used counts the bits taken in the last byte, and 8
// makes the next bit open a new one.
void BitWriter::PutBit(int bit)
{
    if (m_used == 8) {
        m_bytes.push_back(0);
        m_used = 0;
    }
    if (bit)
        m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_used);
    ++m_used;
}

void BitWriter::PutBits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        PutBit((value >> i) & 1);
}

// Writes n + 1 in binary after one zero for each bit that follows its leading 1. For n = 4, v is 5
// (101) and bits is 2, giving 00101.
void BitWriter::PutUnsigned(uint32_t n)
{
    const uint32_t v = n + 1;
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    PutBits(0, bits);
    PutBits(v, bits + 1);
}

void BitWriter::PutSigned(int32_t n)
{
    if (n == 0) {
        PutBit(1);
        return;
    }
    PutBit(0);
    // Zero has its own code, so the magnitude is stored less one: -3 becomes 0, then 011 for 2,
    // then sign bit 1.
    PutUnsigned(static_cast<uint32_t>(n < 0 ? -n : n) - 1);
    PutBit(n < 0);
}

std::optional<int> BitReader::GetBit()
{
    if (m_bit >= m_size * 8)
        return std::nullopt;
    const int bit = (m_data[m_bit / 8] >> (7 - m_bit % 8)) & 1;
    ++m_bit;
    return bit;
}

std::optional<uint32_t> BitReader::GetUnsigned()
{
    int zeros = 0;
    for (;;) {
        const auto bit = GetBit();
        if (!bit)
            return std::nullopt;
        if (*bit)
            break;
        // Twenty zeros are accepted and the next one fails, which keeps v below 2^21.
        if (++zeros > kMaxPrefixZeros)
            return std::nullopt;
    }
    // Starts from the leading 1 that ended the zeros, then shifts in as many bits as there were
    // zeros.
    uint32_t v = 1;
    for (int i = 0; i < zeros; ++i) {
        const auto bit = GetBit();
        if (!bit)
            return std::nullopt;
        v = (v << 1) | static_cast<uint32_t>(*bit);
    }
    return v - 1;
}

std::optional<int32_t> BitReader::GetSigned()
{
    const auto zero = GetBit();
    if (!zero)
        return std::nullopt;
    if (*zero)
        return 0;
    const auto magnitude = GetUnsigned();
    const auto negative = GetBit();
    if (!magnitude || !negative)
        return std::nullopt;
    // Undoes the less-one of PutSigned, so 00111 reads back as -3.
    const int32_t value = static_cast<int32_t>(*magnitude) + 1;
    return *negative ? -value : value;
}
