// Simple stylised head-and-shoulders portraits drawn in code, for the demo cards.
#pragma once

#include <QColor>
#include <QImage>

enum class HairStyle { Short, Long, Bun, Receding, Curly };

struct PortraitStyle {
    QColor skin;
    QColor hairColour;
    QColor clothes;
    HairStyle hair = HairStyle::Short;
    bool glasses = false;
};

// A 306 x 378 picture (three times the card photo's size) on the key colour, the flat
// background a card photo has.
QImage DrawPortrait(const PortraitStyle& style);
