// GBK conversions through glibc iconv.
#include "platform/gbk.h"

#include <iconv.h>

#include <algorithm>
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

size_t GbkFromUcs2(const uint8_t* src, size_t maxChars, char* dst, size_t maxBytes)
{
    size_t chars = 0;
    while (chars < maxChars && (src[2 * chars] | src[2 * chars + 1]) != 0)
        ++chars;
    const std::string gbk = Convert("GBK", "UCS-2LE", std::string_view(reinterpret_cast<const char*>(src), 2 * chars));
    // Every character is one or two bytes in GBK, so cutting the whole conversion at a
    // character boundary is the same as stopping at the first character that does not fit.
    const size_t written = GbkFitLength(gbk, maxBytes);
    std::memcpy(dst, gbk.data(), written);
    dst[written] = '\0';
    return written;
}

std::string GbkFromUtf8(std::string_view utf8) { return Convert("GBK", "UTF-8", utf8); }

std::string Utf8FromGbk(std::string_view gbk) { return Convert("UTF-8", "GBK", gbk); }

std::optional<std::string> GbkFromUtf8Exact(std::string_view utf8)
{
    std::string gbk = GbkFromUtf8(utf8);
    if (Utf8FromGbk(gbk) != utf8)
        return std::nullopt;
    return gbk;
}

QString QStringFromGbk(std::string_view gbk) { return QString::fromStdString(Utf8FromGbk(gbk)); }

std::string GbkFromQString(const QString& text) { return GbkFromUtf8(text.toStdString()); }

std::u16string Ucs2FromUtf8(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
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
