// Background cells, their run coding and the flat key colour they come back as.
#include "readersim/photo_mask.h"

namespace {

// Marks which cells of a picture are pure key colour, packs the marks into the bit stream and puts
// the colour back after decoding. BackgroundMaskOf builds the cells and WriteBackgroundMask codes
// them row by row; on the way back ReadBackgroundMask rebuilds them and PaintBackground applies
// them to the pixels. Writer and reader both keep the runs of the row above and must replace them
// after each row, or the differences no longer match.
bool IsKey(const uint8_t* pixel)
{
    return pixel[0] == kPhotoBackgroundLevel && pixel[1] == kPhotoBackgroundLevel && pixel[2] == kPhotoBackgroundLevel;
}

// A row's runs, alternately background and not, starting with background.
std::vector<int> RowRuns(const BackgroundMask& mask, int row)
{
    // The leading 0 stands for a background run, so a run's parity gives its kind: a row of two
    // other cells and then one background cell becomes 0, 2, 1.
    std::vector<int> runs{0};
    bool background = true;
    for (int column = 0; column < mask.columns; ++column) {
        if (mask.cells[size_t(row) * mask.columns + column] != background) {
            background = !background;
            runs.push_back(0);
        }
        ++runs.back();
    }
    return runs;
}

} // namespace

BackgroundMask BackgroundMaskOf(const uint8_t* rgb, int width, int height)
{
    BackgroundMask mask{width / kMaskCell, height / kMaskCell, {}};
    // Cells start as background and one differing pixel clears its cell for good: in a 102-wide
    // picture, pixel (5, 3) clears index 1 * 51 + 2 = 53.
    mask.cells.assign(size_t(mask.columns) * mask.rows, true);
    for (int y = 0; y < mask.rows * kMaskCell; ++y)
        for (int x = 0; x < mask.columns * kMaskCell; ++x)
            if (!IsKey(&rgb[(size_t(y) * width + x) * 3]))
                mask.cells[size_t(y / kMaskCell) * mask.columns + x / kMaskCell] = false;
    return mask;
}

void WriteBackgroundMask(BitWriter& bits, const BackgroundMask& mask)
{
    std::vector<int> above;
    for (int row = 0; row < mask.rows; ++row) {
        const std::vector<int> runs = RowRuns(mask, row);
        // The first row has nothing above it and is never predicted. With 51 columns, runs 19, 13,
        // 19 below 20, 11, 20 go out as bit 1, then -1 and +2; the reader gets the last run as 51
        // - 32.
        const bool predicted = runs.size() == above.size();
        bits.PutBit(predicted ? 1 : 0);
        for (size_t i = 0; i + (predicted ? 1 : 0) < runs.size(); ++i) {
            if (predicted)
                bits.PutSigned(runs[i] - above[i]);
            else
                bits.PutUnsigned(uint32_t(runs[i]));
        }
        above = runs;
    }
}

std::optional<BackgroundMask> ReadBackgroundMask(BitReader& bits, int columns, int rows)
{
    BackgroundMask mask{columns, rows, {}};
    mask.cells.reserve(size_t(columns) * rows);
    std::vector<int> above;
    for (int row = 0; row < rows; ++row) {
        const auto predicted = bits.GetBit();
        if (!predicted || (*predicted == 1 && above.empty()))
            return std::nullopt;
        std::vector<int> runs;
        int filled = 0;
        while (*predicted == 1 ? runs.size() + 1 < above.size() : filled < columns) {
            int run = 0;
            if (*predicted == 1) {
                const auto delta = bits.GetSigned();
                if (!delta)
                    return std::nullopt;
                run = above[runs.size()] + *delta;
            } else {
                const auto value = bits.GetUnsigned();
                // Compared while still unsigned, so that a huge value cannot turn negative in the
                // cast to int.
                if (!value || *value > uint32_t(columns))
                    return std::nullopt;
                run = int(*value);
            }
            // Keeping filled within columns also keeps the remainder that closes a predicted row
            // from going negative.
            if (run < 0 || filled + run > columns)
                return std::nullopt;
            runs.push_back(run);
            filled += run;
        }
        if (*predicted == 1)
            runs.push_back(columns - filled);
        bool background = true;
        for (const int run : runs) {
            mask.cells.insert(mask.cells.end(), size_t(run), background);
            background = !background;
        }
        above = runs;
    }
    return mask;
}

// Has to run after the colours are final, and rgb must already hold two pixel rows of the given
// width for each mask row.
void PaintBackground(std::vector<uint8_t>& rgb, int width, const BackgroundMask& mask)
{
    for (int row = 0; row < mask.rows; ++row)
        for (int column = 0; column < mask.columns; ++column) {
            if (!mask.cells[size_t(row) * mask.columns + column])
                continue;
            for (int dy = 0; dy < kMaskCell; ++dy)
                for (int dx = 0; dx < kMaskCell; ++dx) {
                    const size_t at = (size_t(row * kMaskCell + dy) * width + column * kMaskCell + dx) * 3;
                    rgb[at] = rgb[at + 1] = rgb[at + 2] = kPhotoBackgroundLevel;
                }
        }
}
