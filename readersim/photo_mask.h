// The photo's background as the reader's decoder hands it on: one flat colour, the key
// colour (254, 254, 254) that card printing leaves transparent so the card template shows
// through around the holder. The compressed photo carries which parts are background, as
// the picture's own values come back from the lossy planes a few levels off.
#pragma once

#include "readersim/bit_stream.h"

#include <cstdint>
#include <optional>
#include <vector>

constexpr uint8_t kPhotoBackgroundLevel = 254; // all three channels

// The background in cells of 2 x 2 pixels: 51 x 63 cells for the 102 x 126 photo. A cell is
// background when all its four pixels have the key colour.
constexpr int kMaskCell = 2;

struct BackgroundMask {
    int columns = 0;
    int rows = 0;
    std::vector<bool> cells; // row by row
};

// rgb: width x height x 3 bytes, rows top to bottom; width and height even.
BackgroundMask BackgroundMaskOf(const uint8_t* rgb, int width, int height);

// The mask's rows as runs of cells, alternately background and not, starting with
// background (a first run may be empty). Each row begins with a bit: 1 when it has as many
// runs as the row above, then each run but the last as the signed Exp-Golomb difference
// to the run above; 0 otherwise, then each run as unsigned Exp-Golomb until the row is
// full. The last run of a row in the first form is what the row has left.
void WriteBackgroundMask(BitWriter& bits, const BackgroundMask& mask);
// Nothing when the stream ends or its runs do not fill the rows exactly.
std::optional<BackgroundMask> ReadBackgroundMask(BitReader& bits, int columns, int rows);

// Sets every pixel of the mask's background cells to the key colour exactly.
void PaintBackground(std::vector<uint8_t>& rgb, int width, const BackgroundMask& mask);
