// GBK conversions through glibc iconv.
#include "platform/gbk.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Bytes of the unconvertible character at in, in the source charset. A GBK lead byte
// takes its follower only when that is a possible trail byte (and a UTF-8 lead only its
// continuation bytes), so a broken character never swallows the ASCII character (a
// line break, say) after it.
size_t CharLength(const char* from, const char* in, size_t inLeft)
{
    const unsigned char lead = static_cast<unsigned char>(in[0]);
    if (std::strcmp(from, "UCS-2LE") == 0)
        return 2;
    if (std::strcmp(from, "UTF-8") == 0) {
        const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t len = 1;
        while (len < want && len < inLeft && (static_cast<unsigned char>(in[len]) & 0xC0) == 0x80)
            ++len;
        return len;
    }
    if (!IsGbkLeadByte(lead) || inLeft < 2)
        return 1;
    const unsigned char trail = static_cast<unsigned char>(in[1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

// One iconv descriptor per thread and direction, opened on first use: opening one costs
// far more than converting a card field, and archive walks decode thousands of cards.
struct ConverterCache {
    struct Entry {
        const char* to;
        const char* from;
        iconv_t cd;
    };
    std::vector<Entry> entries;
    ~ConverterCache()
    {
        for (const Entry& entry : entries)
            iconv_close(entry.cd);
    }
};

iconv_t Converter(const char* to, const char* from)
{
    thread_local ConverterCache cache;
    for (const ConverterCache::Entry& entry : cache.entries) {
        if (std::strcmp(entry.to, to) == 0 && std::strcmp(entry.from, from) == 0) {
            iconv(entry.cd, nullptr, nullptr, nullptr, nullptr);
            return entry.cd;
        }
    }
    const iconv_t cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1))
        cache.entries.push_back({to, from, cd});
    return cd;
}

// Converts src from one charset to another; a character the target cannot hold, or a
// byte sequence the source charset rejects, becomes '?'.
std::string Convert(const char* to, const char* from, std::string_view src)
{
    const iconv_t cd = Converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    char buf[512];
    char* in = const_cast<char*>(src.data());
    size_t inLeft = src.size();
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof buf;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: one source character that cannot be converted.
            const size_t skip = std::min(inLeft, CharLength(from, in, inLeft));
            in += skip;
            inLeft -= skip;
            out += '?';
        }
    }
    return out;
}

} // namespace

namespace {

// The GBK bytes of one UCS-2 unit, as iconv converts it alone (the conversion keeps no
// state, so a text converts unit by unit to the same bytes): one or two bytes, "?" for a
// unit GBK cannot hold. Kept per process once asked, so decoding thousands of cards
// costs a table lookup per character instead of a call into iconv per field. An entry
// is the byte count in bits 16 and up and the bytes below; 0 until the unit is first met.
uint32_t GbkOfUnit(uint16_t unit)
{
    static std::atomic<uint32_t> table[65536];
    uint32_t entry = table[unit].load(std::memory_order_relaxed);
    if (entry == 0) {
        const char units[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        const std::string gbk = Convert("GBK", "UCS-2LE", std::string_view(units, 2));
        const std::string bytes = gbk.empty() || gbk.size() > 2 ? std::string("?") : gbk;
        entry = static_cast<uint32_t>(bytes.size()) << 16 | static_cast<uint8_t>(bytes[0]) |
                (bytes.size() == 2 ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 : 0);
        table[unit].store(entry, std::memory_order_relaxed);
    }
    return entry;
}

} // namespace

size_t GbkFromUcs2(const uint8_t* src, size_t maxChars, char* dst, size_t maxBytes)
{
    // Every character is one or two bytes in GBK, so the text stops at the first character
    // that does not fit whole.
    size_t written = 0;
    for (size_t i = 0; i < maxChars;) {
#if defined(__SSE2__)
        // Runs of ASCII characters (numbers, dates, the blanks that pad a field) go eight
        // at a step: each unit's low byte is its GBK byte.
        if (i + 8 <= maxChars && written + 8 <= maxBytes) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
            const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
            const __m128i zero = _mm_setzero_si128();
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF &&
                _mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + written), _mm_packus_epi16(units, units));
                i += 8;
                written += 8;
                continue;
            }
        }
#endif
        const uint16_t unit = static_cast<uint16_t>(src[2 * i] | src[2 * i + 1] << 8);
        ++i;
        if (unit == 0)
            break;
        if (unit < 0x80) {
            if (written + 1 > maxBytes)
                break;
            dst[written++] = static_cast<char>(unit);
            continue;
        }
        const uint32_t entry = GbkOfUnit(unit);
        const size_t length = entry >> 16;
        if (written + length > maxBytes)
            break;
        dst[written++] = static_cast<char>(entry & 0xFF);
        if (length == 2)
            dst[written++] = static_cast<char>(entry >> 8 & 0xFF);
    }
    dst[written] = '\0';
    return written;
}

namespace {

// The UTF-8 bytes of one GBK pair as iconv converts it alone ("?" for a pair GBK does not
// define); the decoder keeps no state, so a text converts pair by pair to the same bytes.
// Kept per process once asked, as GbkOfUnit: exports convert a few cells of every row. An
// entry is the byte count in bits 24 and up and the bytes below; 0 until first met.
uint32_t Utf8OfPair(unsigned char lead, unsigned char trail)
{
    static std::atomic<uint32_t> table[65536];
    const size_t at = static_cast<size_t>(lead) << 8 | trail;
    uint32_t entry = table[at].load(std::memory_order_relaxed);
    if (entry == 0) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        const std::string utf8 = Convert("UTF-8", "GBK", std::string_view(pair, 2));
        const std::string bytes = utf8.empty() || utf8.size() > 3 ? std::string("?") : utf8;
        entry = static_cast<uint32_t>(bytes.size()) << 24;
        for (size_t i = 0; i < bytes.size(); ++i)
            entry |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        table[at].store(entry, std::memory_order_relaxed);
    }
    return entry;
}

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

} // namespace

// Character by character through the kept tables; text with anything out of the ordinary
// (a byte no pair starts, a cut pair, a sequence iconv might take otherwise) goes through
// iconv whole, as it always did.
std::string GbkFromUtf8(std::string_view utf8)
{
    std::string gbk;
    gbk.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            gbk += static_cast<char>(c);
            ++i;
            continue;
        }
        const auto next = [&](size_t k) { return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0; };
        uint32_t unit = 0;
        size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF && IsContinuation(next(1))) {
            unit = (c & 0x1Fu) << 6 | (next(1) & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF && IsContinuation(next(1)) && IsContinuation(next(2)) &&
                   !(c == 0xE0 && next(1) < 0xA0) && !(c == 0xED && next(1) > 0x9F)) {
            unit = (c & 0x0Fu) << 12 | (next(1) & 0x3Fu) << 6 | (next(2) & 0x3Fu);
            length = 3;
        } else {
            return Convert("GBK", "UTF-8", utf8);
        }
        const uint32_t entry = GbkOfUnit(static_cast<uint16_t>(unit));
        gbk += static_cast<char>(entry & 0xFF);
        if ((entry >> 16) == 2)
            gbk += static_cast<char>(entry >> 8 & 0xFF);
        i += length;
    }
    return gbk;
}

std::string Utf8FromGbk(std::string_view gbk)
{
    std::string utf8;
    utf8.reserve(gbk.size() + gbk.size() / 2);
    for (size_t i = 0; i < gbk.size();) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
            ++i;
            continue;
        }
        const auto trail = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0;
        if (!IsGbkLeadByte(c) || trail < 0x40 || trail > 0xFE || trail == 0x7F)
            return Convert("UTF-8", "GBK", gbk);
        const uint32_t entry = Utf8OfPair(c, trail);
        for (uint32_t k = 0; k < (entry >> 24); ++k)
            utf8 += static_cast<char>(entry >> (8 * k) & 0xFF);
        i += 2;
    }
    return utf8;
}

std::optional<std::string> GbkFromUtf8Exact(std::string_view utf8)
{
    std::string gbk = GbkFromUtf8(utf8);
    if (Utf8FromGbk(gbk) != utf8)
        return std::nullopt;
    return gbk;
}

std::filesystem::path PathFromGbk(std::string_view gbkPath) { return std::filesystem::path(Utf8FromGbk(gbkPath)); }

int GbkCompareNoCase(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[j]);
        const bool wideA = IsGbkLeadByte(ca) && i + 1 < a.size();
        const bool wideB = IsGbkLeadByte(cb) && j + 1 < b.size();
        if (!wideA && ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (!wideB && cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (wideA && wideB) {
            const unsigned char ta = static_cast<unsigned char>(a[i + 1]);
            const unsigned char tb = static_cast<unsigned char>(b[j + 1]);
            if (ta != tb)
                return ta < tb ? -1 : 1;
        } else if (wideA != wideB) {
            return wideA ? 1 : -1;
        }
        i += wideA ? 2 : 1;
        j += wideB ? 2 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

size_t GbkFitLength(std::string_view text, size_t limit)
{
    size_t n = 0;
    while (n < text.size()) {
        const size_t len = (IsGbkLeadByte(static_cast<unsigned char>(text[n])) && n + 1 < text.size()) ? 2 : 1;
        if (n + len > limit)
            break;
        n += len;
    }
    return n;
}

void CopyGbk(char* dst, size_t size, std::string_view src)
{
    if (size == 0)
        return;
    const size_t n = GbkFitLength(src, size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}
