// What the card face shows for each kind of card: the headline rows, the labels and the
// values with their places. The resident card keeps its nine labels and eight values; the
// residence permit and the foreigner's card get their own headline and labels, and show a
// label only for a field their layout has. Pure: texts and places, no drawing.
#pragma once

#include "common/face/card_face_layout.h"
#include "common/record/identity_record.h"

#include <QString>
#include <vector>

struct FaceText {
    TextPlace place;
    QString text;
    bool fit = false; // wrap, and shrink the font only as far as the text needs to fit whole
};

struct KindFace {
    QString headline1;
    QString headline2;
    std::vector<FaceText> labels;
    std::vector<FaceText> values; // the ID number is drawn apart, at layout.idNumber
};

// The face of the record's kind (a record never decoded is drawn as a resident card).
KindFace FaceOfRecord(const IdentityRecord& record, const CardFaceLayout& layout);

// The largest cell height up to maxHeight (and at least minHeight) at which the text,
// wrapped at blanks (a word wider than the width between its characters) with Latin
// characters half an em wide and ideographs a whole one, fits the size: the lines no
// taller than the height.
int FittingCellHeight(const QString& text, const QSize& size, int maxHeight, int minHeight);

// True when the text fits the size whole at that cell height, wrapped as above.
bool TextFitsAt(const QString& text, const QSize& size, int cellHeight);

// The smallest cell height a fitted value is shrunk to: two thirds of the value font's,
// still easily read.
int SmallestFittedHeight(int valueHeight);
