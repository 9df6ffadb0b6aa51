// Encoder and decoder of the card photo format described in wlt_codec.h.
#include "readersim/wlt_codec.h"

#include "readersim/bit_stream.h"
#include "readersim/dct8.h"
#include "readersim/photo_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Turns an RGB picture into a small block-transform stream and back. Encoding finds the background
// mask, splits the picture into planes, transforms their blocks once, and then repeats only the
// quantising and bit writing with coarser steps until the result fits. Decoding reads the same
// order back: header, mask, then the blocks plane by plane. Both sides share kShapes, QuantStep
// and the zigzag order, so a change to one of these makes stored photos decode wrongly.
constexpr uint8_t kMagic[4] = {'I', 'D', 'P', 'H'};
constexpr uint8_t kVersionPlanes = 1;
constexpr uint8_t kVersion = 2; // planes after the background mask
constexpr size_t kHeaderSize = 6;

// A plane of one colour component, sized to whole blocks.
struct Plane {
    int width = 0;
    int height = 0;
    bool chroma = false;
    std::vector<float> values;
    float& At(int x, int y) { return values[size_t(y) * width + x]; }
};

struct PlaneShape {
    int width;
    int height;
    bool chroma;
};

constexpr PlaneShape kShapes[3] = {{104, 128, false}, {56, 64, true}, {56, 64, true}};

float QuantStep(int q, int position, bool chroma)
{
    // Higher frequencies get coarser steps. With q = 8, position 0 has step 1 and position 9 (u =
    // 1, v = 1) has step 2; for chroma these are 2 and 4.
    const int u = position / 8;
    const int v = position % 8;
    return q / 8.0f * (1.0f + (u + v) / 2.0f) * (chroma ? 2.0f : 1.0f);
}

// The three centred planes of a picture; edges are repeated up to whole blocks.
std::vector<Plane> SplitPlanes(const uint8_t* rgb)
{
    std::vector<float> y(kPhotoWidth * kPhotoHeight), cb(y.size()), cr(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        const float r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
        y[i] = 0.299f * r + 0.587f * g + 0.114f * b - 128;
        cb[i] = -0.168736f * r - 0.331264f * g + 0.5f * b;
        cr[i] = 0.5f * r - 0.418688f * g - 0.081312f * b;
    }
    std::vector<Plane> planes;
    for (int p = 0; p < 3; ++p) {
        Plane plane{kShapes[p].width, kShapes[p].height, kShapes[p].chroma, {}};
        plane.values.resize(size_t(plane.width) * plane.height);
        const int scale = plane.chroma ? 2 : 1;
        const std::vector<float>& source = p == 0 ? y : p == 1 ? cb : cr;
        for (int py = 0; py < plane.height; ++py)
            for (int px = 0; px < plane.width; ++px) {
                float sum = 0;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        // The planes reach past the picture, so the last pixel is repeated: luma
                        // columns 102 and 103 read column 101, and so do both samples of chroma
                        // column 51.
                        const int sx = std::min(px * scale + dx, kPhotoWidth - 1);
                        const int sy = std::min(py * scale + dy, kPhotoHeight - 1);
                        sum += source[size_t(sy) * kPhotoWidth + sx];
                    }
                plane.At(px, py) = sum / float(scale * scale);
            }
        planes.push_back(std::move(plane));
    }
    return planes;
}

Block8 ReadBlock(Plane& plane, int bx, int by)
{
    Block8 block{};
    // Blocks are stored row by row: index 9 is column 1 of row 1. WriteBlock must use the same
    // layout.
    for (int i = 0; i < 64; ++i)
        block[i] = plane.At(bx * 8 + i % 8, by * 8 + i / 8);
    return block;
}

void WriteBlock(Plane& plane, int bx, int by, const Block8& block)
{
    for (int i = 0; i < 64; ++i)
        plane.At(bx * 8 + i % 8, by * 8 + i / 8) = block[i];
}

// The DCT of every block of every plane, in stream order.
struct Transformed {
    std::vector<Block8> blocks;
    std::vector<bool> chroma;
    std::vector<bool> planeStart;
};

Transformed TransformPlanes(std::vector<Plane>& planes)
{
    // The coefficients do not depend on q, so EncodePhoto computes them once and reuses them for
    // each quantiser it tries.
    Transformed t;
    for (Plane& plane : planes)
        for (int by = 0; by < plane.height / 8; ++by)
            for (int bx = 0; bx < plane.width / 8; ++bx) {
                t.planeStart.push_back(bx == 0 && by == 0);
                t.chroma.push_back(plane.chroma);
                t.blocks.push_back(ForwardDct8(ReadBlock(plane, bx, by)));
            }
    return t;
}

std::vector<uint8_t> EncodeWithQuantiser(const BackgroundMask& mask, const Transformed& t, int q, bool keepAc)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    out.push_back(static_cast<uint8_t>(q));
    BitWriter bits;
    WriteBackgroundMask(bits, mask);
    const auto& zigzag = ZigzagOrder();
    int previousDc = 0;
    for (size_t b = 0; b < t.blocks.size(); ++b) {
        // Each plane starts its DC differences from 0, as DecodePhoto does; without this the first
        // block of a plane would decode wrongly.
        if (t.planeStart[b])
            previousDc = 0;
        const Block8& block = t.blocks[b];
        // The difference is taken between rounded levels, which the decoder also has, so rounding
        // errors do not build up from block to block.
        const int dc = static_cast<int>(std::lround(block[0] / QuantStep(q, 0, t.chroma[b])));
        bits.PutSigned(dc - previousDc);
        previousDc = dc;
        int zeros = 0;
        for (int k = 1; keepAc && k < 64; ++k) {
            const int pos = zigzag[k];
            const int level = static_cast<int>(std::lround(block[pos] / QuantStep(q, pos, t.chroma[b])));
            if (level == 0) {
                ++zeros;
                continue;
            }
            // One is added to the run so that 0 stays free to end the block. Levels 3, 0, 0, -1
            // from k = 1 are written as run 1, level 3, run 3, level -1, then 0. Zeros after the
            // last level are never written.
            bits.PutUnsigned(static_cast<uint32_t>(zeros + 1));
            bits.PutSigned(level);
            zeros = 0;
        }
        bits.PutUnsigned(0);
    }
    out.insert(out.end(), bits.Bytes().begin(), bits.Bytes().end());
    return out;
}

uint8_t ToByte(float v)
{
    // Rounds before clamping, so 254.6 gives 255 and values outside the byte range, such as -3 or
    // 300, end at 0 or 255 instead of wrapping.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Reads one block's coefficients; nothing when the stream is damaged.
std::optional<Block8> ReadCoefficients(BitReader& bits, int q, bool chroma, int& previousDc)
{
    const auto& zigzag = ZigzagOrder();
    Block8 block{};
    const auto dcDelta = bits.GetSigned();
    if (!dcDelta)
        return std::nullopt;
    previousDc += *dcDelta;
    // The limit below allows one step more than the exact range because the encoder's rounding can
    // push a DC slightly past it. With q = 8, luma is accepted up to 1025.
    block[0] = previousDc * QuantStep(q, 0, chroma);
    // The DC is eight times a block's mean, which 8-bit pixels keep within +-128.
    if (std::fabs(block[0]) > 8 * 128 + QuantStep(q, 0, chroma))
        return std::nullopt;
    int k = 1;
    for (;;) {
        const auto run = bits.GetUnsigned();
        if (!run)
            return std::nullopt;
        if (*run == 0)
            return block;
        // k is the next unread zigzag place, so a run of 1 stays on it and a run of 3 at k = 2
        // moves to 4.
        k += static_cast<int>(*run) - 1;
        const auto level = bits.GetSigned();
        // A level of 0 counts as damage because the encoder expresses zeros only through runs.
        if (k > 63 || !level || *level == 0)
            return std::nullopt;
        block[zigzag[k]] = *level * QuantStep(q, zigzag[k], chroma);
        ++k;
    }
}

} // namespace

std::vector<uint8_t> EncodePhoto(const uint8_t* rgb)
{
    const BackgroundMask mask = BackgroundMaskOf(rgb, kPhotoWidth, kPhotoHeight);
    std::vector<Plane> planes = SplitPlanes(rgb);
    const Transformed t = TransformPlanes(planes);
    // Goes from the finest step to the coarsest and stops at the first fit. The limit includes the
    // 6 header bytes, which leaves 1018 for the stream.
    for (int q = 1; q <= 255; ++q) {
        std::vector<uint8_t> out = EncodeWithQuantiser(mask, t, q, true);
        if (out.size() <= kMaxPhotoBytes)
            return out;
    }
    // Only noise-like pictures get here; their block averages always fit, and such a
    // picture has no flat background to mark.
    return EncodeWithQuantiser(mask, t, 255, false);
}

DecodedPhoto DecodePhoto(const uint8_t* data, size_t size)
{
    // The status starts as Corrupt, so the bare returns below report a damaged stream. The pixels
    // are allocated only after every block has been read, so a failed result has an empty rgb.
    DecodedPhoto result;
    // The size is tested first, before any header byte is read. A quantiser of 0 is refused
    // because it would make every step 0.
    if (size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0 || (data[4] != kVersion && data[4] != kVersionPlanes) ||
        data[5] == 0) {
        result.status = PhotoStatus::NotOurFormat;
        return result;
    }
    const int q = data[5];
    BitReader bits(data + kHeaderSize, size - kHeaderSize);
    // Stays empty for version 1, whose blocks follow the header directly.
    std::optional<BackgroundMask> mask;
    if (data[4] == kVersion) {
        mask = ReadBackgroundMask(bits, kPhotoWidth / kMaskCell, kPhotoHeight / kMaskCell);
        if (!mask)
            return result;
    }
    std::vector<Plane> planes;
    for (const PlaneShape& shape : kShapes) {
        Plane plane{shape.width, shape.height, shape.chroma, {}};
        plane.values.resize(size_t(plane.width) * plane.height);
        int previousDc = 0;
        for (int by = 0; by < plane.height / 8; ++by)
            for (int bx = 0; bx < plane.width / 8; ++bx) {
                const auto block = ReadCoefficients(bits, q, plane.chroma, previousDc);
                if (!block)
                    return result;
                WriteBlock(plane, bx, by, InverseDct8(*block));
            }
        planes.push_back(std::move(plane));
    }
    result.rgb.resize(kPhotoRgbSize);
    for (int py = 0; py < kPhotoHeight; ++py)
        for (int px = 0; px < kPhotoWidth; ++px) {
            const float y = planes[0].At(px, py) + 128;
            // Four neighbouring pixels share one chroma sample: columns 10 and 11 both use column
            // 5.
            const float cb = planes[1].At(px / 2, py / 2);
            const float cr = planes[2].At(px / 2, py / 2);
            uint8_t* out = &result.rgb[(size_t(py) * kPhotoWidth + px) * 3];
            out[0] = ToByte(y + 1.402f * cr);
            out[1] = ToByte(y - 0.344136f * cb - 0.714136f * cr);
            out[2] = ToByte(y + 1.772f * cb);
        }
    // Painting comes last, since the lossy blocks would otherwise leave the background only near
    // its key colour.
    if (mask)
        PaintBackground(result.rgb, kPhotoWidth, *mask);
    result.status = PhotoStatus::Ok;
    return result;
}
