// The card photo's compressed form (the ".wlt" file the reader returns) and its codec.
//
// Format, version 2, at most 1024 bytes for a 102 x 126 picture:
//   bytes 0-3  "IDPH"
//   byte  4    version, 2 (version 1, without the background mask, is still read)
//   byte  5    quantiser q, 1 to 255
//   bytes 6-   a bit stream, most significant bit first, holding the background mask
//              (photo_mask.h: which 2 x 2 cells are the flat key-coloured background),
//              then three planes in turn:
//              Y  (104 x 128: the picture's luma with its last column and row repeated),
//              Cb and Cr (56 x 64: the chroma averaged over 2 x 2 pixels, edges repeated).
//              Colours are full-range YCbCr as in JFIF, each plane centred on zero.
//              Every plane is cut into 8 x 8 blocks taken row by row; each block is an
//              orthonormal 2-D DCT whose coefficient (u, v) is rounded to a multiple of
//              step = q / 8 * (1 + (u + v) / 2), doubled for chroma. Per block:
//                DC level: signed Exp-Golomb, the difference to the previous block's
//                          DC level in the same plane (0 before the first);
//                AC levels in zigzag order: for each nonzero level, unsigned Exp-Golomb
//                          of (zeros skipped + 1), then the signed level; unsigned 0
//                          ends the block.
//   Signed Exp-Golomb: bit 1 for zero, else bit 0, unsigned code of |n| - 1, sign bit.
// The encoder picks the smallest q whose stream fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kPhotoWidth = 102;
constexpr int kPhotoHeight = 126;
constexpr size_t kPhotoRgbSize = size_t{kPhotoWidth} * kPhotoHeight * 3;
constexpr size_t kMaxPhotoBytes = 1024;

// rgb: kPhotoRgbSize bytes, rows top to bottom, 3 bytes (R, G, B) per pixel.
// The result is never longer than kMaxPhotoBytes.
std::vector<uint8_t> EncodePhoto(const uint8_t* rgb);

enum class PhotoStatus { Ok, NotOurFormat, Corrupt };

struct DecodedPhoto {
    PhotoStatus status = PhotoStatus::Corrupt;
    std::vector<uint8_t> rgb; // kPhotoRgbSize bytes when status is Ok
};

// The background cells come back as the key colour exactly (photo_mask.h).
DecodedPhoto DecodePhoto(const uint8_t* data, size_t size);
