// Writes the bitmap headers and pixel rows in their little-endian file layout.
#include "readersim/bmp_file.h"

namespace {

// Builds the whole bitmap in one string: 54 header bytes, then the pixel rows from the last to the
// first, each pixel turned from RGB to BGR. PutLe appends numbers low byte first, so the order and
// widths of its calls are the header layout itself.
void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

constexpr uint32_t kHeadersSize = 14 + 40;
constexpr uint32_t kPixelsPerMetre = 3780; // 96 dpi

} // namespace

std::string BmpFromRgb(const uint8_t* rgb, int width, int height)
{
    // Rounds the row length up to a multiple of 4: width 102 gives 306 + 3 = 309, 309 / 4 = 77 and
    // 77 * 4 = 308, so two zero bytes end each row.
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    const uint32_t imageSize = stride * uint32_t(height);
    std::string out;
    out.reserve(kHeadersSize + imageSize);
    out += "BM";
    PutLe(out, kHeadersSize + imageSize, 4);
    PutLe(out, 0, 4); // reserved
    PutLe(out, kHeadersSize, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(width), 4);
    PutLe(out, uint32_t(height), 4); // positive: bottom-up
    PutLe(out, 1, 2);                // planes
    PutLe(out, 24, 2);               // bits per pixel
    PutLe(out, 0, 4);                // BI_RGB
    PutLe(out, imageSize, 4);
    PutLe(out, kPixelsPerMetre, 4);
    PutLe(out, kPixelsPerMetre, 4);
    PutLe(out, 0, 4); // colours used
    PutLe(out, 0, 4); // colours important
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = rgb + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            out.push_back(static_cast<char>(row[x * 3 + 2]));
            out.push_back(static_cast<char>(row[x * 3 + 1]));
            out.push_back(static_cast<char>(row[x * 3]));
        }
        out.append(stride - uint32_t(width) * 3, '\0');
    }
    return out;
}
