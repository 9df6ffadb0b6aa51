// The orthonormal 8 x 8 discrete cosine transform and its inverse, on row-major blocks.
#pragma once

#include <array>

using Block8 = std::array<float, 64>;

Block8 ForwardDct8(const Block8& pixels);
Block8 InverseDct8(const Block8& coefficients);

// Block positions (row * 8 + column) in zigzag order, lowest frequencies first.
const std::array<int, 64>& ZigzagOrder();
