// BMP file and info headers, colour table and padded rows, byte by byte.
#include "assets/bmp_encode.h"

#include <cstdint>

namespace {

// Builds a complete BMP file in a string: 54 bytes of headers, the colour table if there is one,
// then the pixel rows from the bottom up. Both encoders first convert the picture to a format
// whose pixel layout they know, then take the row length from PaddedRow and give it to Headers.
// The sizes in the headers are worked out before a pixel is written, so each row appended later
// must be exactly that long.
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Headers for a bottom-up picture; rows of rowBytes, padded to four bytes by the caller.
std::string Headers(int width, int height, int bitsPerPixel, int paletteSize, int rowBytes)
{
    // A 32 x 48 picture at 1 bit has two palette entries and 4-byte rows: pixels start at 14 + 40
    // + 8 = 62 and take 192 bytes, 254 in all.
    const uint32_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * paletteSize;
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes) * height;
    std::string out;
    out += "BM";
    PutLe(out, pixelOffset + pixelBytes, 4);
    PutLe(out, 0, 4); // reserved
    PutLe(out, pixelOffset, 4);
    PutLe(out, kInfoHeaderSize, 4);
    PutLe(out, width, 4);
    PutLe(out, height, 4);
    PutLe(out, 1, 2); // planes
    PutLe(out, bitsPerPixel, 2);
    PutLe(out, 0, 4); // BI_RGB
    PutLe(out, pixelBytes, 4);
    PutLe(out, 3780, 4); // 96 dpi
    PutLe(out, 3780, 4);
    PutLe(out, paletteSize, 4);
    PutLe(out, 0, 4);
    return out;
}

int PaddedRow(int bits)
{
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, 8 words, so 32 bytes
    // with 2 of padding.
    return (bits + 31) / 32 * 4;
}

} // namespace

std::string EncodeBmp24(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = PaddedRow(rgb.width() * 24);
    std::string out = Headers(rgb.width(), rgb.height(), 24, 0, rowBytes);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            out.push_back(static_cast<char>(qBlue(line[x])));
            out.push_back(static_cast<char>(qGreen(line[x])));
            out.push_back(static_cast<char>(qRed(line[x])));
        }
        out.append(rowBytes - 3 * rgb.width(), '\0');
    }
    return out;
}

std::string EncodeBmp1(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int rowBytes = PaddedRow(grey.width());
    std::string out = Headers(grey.width(), grey.height(), 1, 2, rowBytes);
    PutLe(out, 0x000000, 4); // index 0 black
    PutLe(out, 0xFFFFFF, 4); // index 1 white
    for (int y = grey.height() - 1; y >= 0; --y) {
        const uchar* line = grey.constScanLine(y);
        std::string row(rowBytes, '\0');
        // The leftmost pixel takes the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        for (int x = 0; x < grey.width(); ++x)
            if (line[x] >= 128)
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        out += row;
    }
    return out;
}
