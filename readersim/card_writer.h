// Makes a stored card: its BaseMessage file NAME.msg and its compressed photo NAME.wlt.
#pragma once

#include "readersim/card_fields.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// A picture as the card's photo pixels: scaled to fill 102 x 126 (the overflow cut off
// evenly on both sides), rows top to bottom, RGB.
std::vector<uint8_t> PhotoRgbFromImage(const QImage& picture);

// Writes basePath + ".msg" and basePath + ".wlt". Returns an error text, empty on success.
std::string WriteCard(const QString& basePath, const CardFields& fields, const QImage& picture);
