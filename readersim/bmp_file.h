// A 24-bit Windows bitmap file (BITMAPFILEHEADER + BITMAPINFOHEADER, rows bottom-up,
// each padded to 4 bytes) from top-down RGB pixels.
#pragma once

#include <cstdint>
#include <string>

std::string BmpFromRgb(const uint8_t* rgb, int width, int height);
