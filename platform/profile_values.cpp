// Buffer copies, integer parsing and the struct encoding of profile values.
#include "platform/profile_values.h"

#include "platform/gbk.h"
#include "platform/profile.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The value of a digit in bases up to 36, letters of either case; -1 for anything else.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    return -1;
}

// A hex digit of either case, or -1.
int HexDigit(char c)
{
    const int digit = DigitValue(c);
    return digit < 16 ? digit : -1;
}

#if defined(__SSE2__)
// Sixteen hex digits (either case) into eight bytes per step, for `count` steps; whether
// every digit was one, and the sum of the bytes modulo 256.
struct HexBlocks {
    bool valid;
    unsigned char sum;
};
HexBlocks DecodeHexBlocks(const unsigned char* digits, unsigned char* out, uint32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i invalid = zero;
    __m128i sums = zero;
    for (uint32_t step = 0; step < count; ++step) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16 * step));
        // Bytes of 0x80 and above compare as negative, so they are neither digits nor letters.
        const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                              _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
        const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
        const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                               _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
        invalid = _mm_or_si128(invalid, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1)));
        // A digit's low four bits are its value; a letter's are one more than nine below it.
        const __m128i nibbles = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                                             _mm_and_si128(isLetter, _mm_set1_epi8(9)));
        // Each pair: the first digit is the high half of the byte.
        const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                                           _mm_srli_epi16(nibbles, 8));
        const __m128i bytes = _mm_packus_epi16(pairs, zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * step), bytes);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
    }
    const auto sum = static_cast<unsigned char>(_mm_cvtsi128_si32(sums));
    return {_mm_movemask_epi8(invalid) == 0, sum};
}
#endif

#if defined(__x86_64__)
// The same with 32 digits into 16 bytes per step, where the processor has AVX2. Each
// digit's two halves look up its class: the high half says digit (3) or letter (4, 6),
// the low half which of those it can be; a byte whose two answers share no bit is no digit.
__attribute__((target("avx2"))) HexBlocks DecodeHexBlocksWide(const unsigned char* digits, unsigned char* out,
                                                               uint32_t count)
{
    const __m256i highClass = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                               0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i lowClass = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, //
                                              1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    // A letter's low half is one more than its value less nine.
    const __m256i letterAdd = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                               0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibbleMask = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    __m256i invalid = zero;
    __m256i sums = zero;
    for (uint32_t step = 0; step < count; ++step) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(digits + 32 * step));
        const __m256i low = _mm256_and_si256(c, nibbleMask);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibbleMask);
        const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(highClass, high), _mm256_shuffle_epi8(lowClass, low));
        invalid = _mm256_or_si256(invalid, _mm256_cmpeq_epi8(cls, zero));
        const __m256i nibbles = _mm256_add_epi8(low, _mm256_shuffle_epi8(letterAdd, high));
        // Each pair into one 16-bit lane: first digit times 16 plus the second.
        const __m256i pairs = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
        // Lanes hold 0..255; packing keeps each half's eight bytes in place within its half.
        const __m256i packed = _mm256_packus_epi16(pairs, zero);
        const __m256i ordered = _mm256_permute4x64_epi64(packed, 0x08); // halves' low qwords together
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * step), _mm256_castsi256_si128(ordered));
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(packed, zero));
    }
    const __m128i folded = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const auto sum = static_cast<unsigned char>(_mm_cvtsi128_si32(folded) + _mm_extract_epi16(folded, 4));
    return {_mm256_movemask_epi8(invalid) == 0, sum};
}
#endif

// Decodes 2 * count hex digits (either case) into count bytes and adds them to sum; false
// on a non-digit anywhere (out may then hold part of the run). Archive walks decode a
// 514-digit value per slot: sixteen digits at a time where the processor allows, then a
// table lookup per digit, and one test of the combined bits for a bad digit anywhere.
bool DecodeHexRun(const char* text, unsigned char* out, uint32_t count, unsigned char& sum)
{
    static const auto kHex = [] {
        std::array<uint8_t, 256> table{};
        table.fill(0x10);
        for (int c = 0; c < 256; ++c)
            if (HexDigit(static_cast<char>(c)) >= 0)
                table[static_cast<size_t>(c)] = static_cast<uint8_t>(HexDigit(static_cast<char>(c)));
        return table;
    }();
    const auto* digits = reinterpret_cast<const unsigned char*>(text);
    uint32_t i = 0;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && count >= 16) {
        const HexBlocks blocks = DecodeHexBlocksWide(digits, out, count / 16);
        if (!blocks.valid)
            return false;
        sum = static_cast<unsigned char>(sum + blocks.sum);
        i = count / 16 * 16;
    }
#endif
#if defined(__SSE2__)
    const HexBlocks blocks = DecodeHexBlocks(digits + 2 * i, out + i, (count - i) / 8);
    if (!blocks.valid)
        return false;
    sum = static_cast<unsigned char>(sum + blocks.sum);
    i += (count - i) / 8 * 8;
#endif
    unsigned bad = 0;
    for (; i < count; ++i) {
        const uint8_t high = kHex[digits[2 * i]];
        const uint8_t low = kHex[digits[2 * i + 1]];
        bad |= high | low;
        out[i] = static_cast<unsigned char>(high << 4 | low);
        sum = static_cast<unsigned char>(sum + out[i]);
    }
    return (bad & 0x10) == 0;
}

} // namespace

uint32_t CopyProfileValue(std::string_view value, char* buffer, uint32_t size)
{
    const size_t n = GbkFitLength(value, size - 1);
    if (n > 0) // an empty value may have no bytes at all to copy from
        std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n < value.size() ? size - 1 : static_cast<uint32_t>(n);
}

uint32_t CopyProfileNameList(const std::vector<std::string_view>& names, char* buffer, uint32_t size)
{
    size_t pos = 0;
    for (std::string_view name : names) {
        if (pos + name.size() + 2 > size) {
            // Cut short: what fits of this name, then the double zero at the end.
            if (size <= 2) {
                std::memset(buffer, 0, size);
                return 0;
            }
            const size_t room = pos + 2 <= size ? size - 2 - pos : 0;
            const size_t n = GbkFitLength(name, room);
            std::memcpy(buffer + pos, name.data(), n);
            std::memset(buffer + pos + n, 0, size - pos - n);
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    if (pos == 0 && size > 1)
        buffer[1] = '\0';
    return static_cast<uint32_t>(pos);
}

std::string_view ProfileDefault(const char* defaultValue)
{
    std::string_view text = defaultValue ? defaultValue : "";
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

uint32_t ParseProfileInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char prefix = text[i + 1];
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    uint32_t total = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit < 0 || static_cast<uint32_t>(digit) >= base)
            break;
        total = total * base + static_cast<uint32_t>(digit);
    }
    return negative ? 0u - total : total;
}

std::string EncodeProfileStruct(const void* data, uint32_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(2 * size + 2);
    unsigned char sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
        sum = static_cast<unsigned char>(sum + bytes[i]);
    }
    out += digits[sum >> 4];
    out += digits[sum & 0x0F];
    return out;
}

std::optional<std::string> DecodeProfileStruct(std::string_view value, uint32_t size)
{
    std::string bytes(size, '\0');
    if (!DecodeProfileStructInto(value, bytes.data(), size))
        return std::nullopt;
    return bytes;
}

bool DecodeProfileStructInto(std::string_view value, void* buffer, uint32_t size)
{
    if (value.size() != 2 * static_cast<size_t>(size) + 2)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned char sum = 0;
    unsigned char checksum = 0;
    unsigned char checksumSum = 0;
    return DecodeHexRun(value.data(), out, size, sum) &&
           DecodeHexRun(value.data() + 2 * static_cast<size_t>(size), &checksum, 1, checksumSum) && sum == checksum;
}

bool DecodeProfileStructPart(std::string_view value, uint32_t size, uint32_t offset, void* buffer, uint32_t count)
{
    if (value.size() != 2 * static_cast<size_t>(size) + 2 || static_cast<uint64_t>(offset) + count > size)
        return false;
    unsigned char sum = 0;
    return DecodeHexRun(value.data() + 2 * static_cast<size_t>(offset), static_cast<unsigned char*>(buffer), count, sum);
}
