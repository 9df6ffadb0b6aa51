// Writes pictures as Windows BMP file images, bottom-up and uncompressed.
#pragma once

#include <QImage>
#include <string>

// 24 bits per pixel, no colour table.
std::string EncodeBmp24(const QImage& image);

// 1 bit per pixel with the colour table black, white; pixels darker than mid-grey are black.
std::string EncodeBmp1(const QImage& image);
