// Simple stylised head-and-shoulders portraits drawn in code, for the demo cards.
#pragma once

#include <QColor>
#include <QImage>

enum class HairStyle { Short, Long, Bun, Receding, Curly };

struct PortraitStyle {
    QColor background;
    QColor skin;
    QColor hairColour;
    QColor clothes;
    HairStyle hair = HairStyle::Short;
    bool glasses = false;
};

// A 306 x 378 picture (three times the card photo's size).
QImage DrawPortrait(const PortraitStyle& style);
