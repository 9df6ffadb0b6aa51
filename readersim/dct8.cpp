// The 8 x 8 DCT as two passes of the one-dimensional transform.
#include "readersim/dct8.h"

#include <cmath>
#include <numbers>

namespace {

// basis[k][n] = c(k) * cos((2n + 1) k pi / 16), with c(0) = sqrt(1/8) and c(k) = sqrt(2/8).
const std::array<std::array<float, 8>, 8>& Basis()
{
    static const auto basis = [] {
        std::array<std::array<float, 8>, 8> b{};
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                b[k][n] = static_cast<float>((k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8)) *
                                             std::cos((2 * n + 1) * k * std::numbers::pi / 16));
        return b;
    }();
    return basis;
}

// One pass over rows: out[r][k] = sum over n of in[r][n] * basis(k, n) (forward) or
// sum over k of in[r][k] * basis(k, n) (inverse); written transposed so that two
// passes transform both directions.
Block8 PassTransposed(const Block8& in, bool inverse)
{
    const auto& basis = Basis();
    Block8 out{};
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k) {
            float sum = 0;
            for (int n = 0; n < 8; ++n)
                sum += in[r * 8 + n] * (inverse ? basis[n][k] : basis[k][n]);
            out[k * 8 + r] = sum;
        }
    return out;
}

} // namespace

Block8 ForwardDct8(const Block8& pixels)
{
    return PassTransposed(PassTransposed(pixels, false), false);
}

Block8 InverseDct8(const Block8& coefficients)
{
    return PassTransposed(PassTransposed(coefficients, true), true);
}

const std::array<int, 64>& ZigzagOrder()
{
    static const auto order = [] {
        std::array<int, 64> o{};
        int i = 0;
        for (int diagonal = 0; diagonal < 15; ++diagonal) {
            for (int step = 0; step <= diagonal; ++step) {
                // Even diagonals run up and to the right, odd ones down and to the left.
                const int row = diagonal % 2 == 0 ? diagonal - step : step;
                const int col = diagonal - row;
                if (row < 8 && col < 8)
                    o[i++] = row * 8 + col;
            }
        }
        return o;
    }();
    return order;
}
