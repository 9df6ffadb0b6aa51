// The card face's headline, labels and values per kind of card, and the fitting of a text
// that must stay whole.
#include "common/face/card_kind_face.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>

namespace {

IdentityRecord RecordOfKind(char kind)
{
    IdentityRecord record{};
    record.cardKind = kind;
    CopyGbk(record.englishName, sizeof record.englishName, "FAIRWEATHER, ALEX");
    CopyGbk(record.passNumber, sizeof record.passNumber, "H90031500");
    return record;
}

QStringList Labels(const KindFace& face)
{
    QStringList labels;
    for (const FaceText& label : face.labels)
        labels << label.text;
    return labels;
}

const CardFaceLayout kLayout = ComputeCardFaceLayout(682, 502);

TEST(CardKindFace, EachKindHasItsHeadlineAndLabels)
{
    struct Case {
        char kind;
        const char* headline2;
        QStringList labels;
    };
    const Case cases[] = {
        {'\0', "居  民  身  份  证",
         {"姓 名", "性 别", "民 族", "出 生", "住 址", "公民身份证号码", "签发机关", "有效期限", "最新地址"}},
        {'J', "港 澳 台 居 民 居 住 证",
         {"姓 名", "性 别", "通行证号码", "出 生", "签发次数", "住 址", "公民身份号码", "签发机关", "有效期限", "最新地址"}},
        {'I', "外国人永久居留身份证",
         {"英文姓名", "中文姓名", "性 别", "国 籍", "出生日期", "证件号码", "机关代码", "证件版本", "有效期限", "最新地址"}},
        // Only the number and the validity of the 2023 card are certain.
        {'Y', "外国人永久居留身份证", {"证件号码", "有效期限", "最新地址"}},
        // An unknown kind claims to be no card at all.
        {'Q', "", {"最新地址"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const KindFace face = FaceOfRecord(RecordOfKind(c.kind), kLayout);
        EXPECT_EQ(face.headline2, QString::fromUtf8(c.headline2));
        EXPECT_EQ(Labels(face), c.labels);
        EXPECT_EQ(face.labels.size(), face.values.size() + (c.kind == '\0' ? 1u : c.kind == 'Q' ? 0u : 1u));
    }
}

TEST(CardKindFace, TheEnglishNameFitsBesideThePhoto)
{
    const KindFace face = FaceOfRecord(RecordOfKind('I'), kLayout);
    const FaceText& name = face.values.front();
    EXPECT_EQ(name.text, QStringLiteral("FAIRWEATHER, ALEX"));
    EXPECT_TRUE(name.fit);
    EXPECT_LE(name.place.rect.right(), kLayout.photoBox.left());
}

TEST(CardKindFace, TheNationalityIsTheCountrysChineseName)
{
    IdentityRecord record = RecordOfKind('I');
    CopyGbk(record.nationality, sizeof record.nationality, "DEU");
    QStringList values;
    for (const FaceText& value : FaceOfRecord(record, kLayout).values)
        values << value.text;
    EXPECT_TRUE(values.contains(QStringLiteral("德国"))) << values.join(',').toStdString();
    EXPECT_FALSE(values.contains(QStringLiteral("DEU")));
}

TEST(CardKindFace, FittingCellHeightKeepsTheTextWhole)
{
    const QSize box(351, 60);
    // A short name keeps the value font.
    EXPECT_EQ(FittingCellHeight(QStringLiteral("LI MING"), box, 25, 8), 25);
    // Sixty letters in words: two or three lines of a smaller font.
    const QString words = QStringLiteral("ABCDEFGHIJ KLMNOPQRST, UVWXYZABCD EFGHIJKLMN OPQRSTUVWX YZABCDEFG");
    const int wrapped = FittingCellHeight(words, box, 25, 8);
    EXPECT_LT(wrapped, 25);
    EXPECT_GE(wrapped, 15);
    // One word of sixty letters wraps between its letters before it shrinks: two lines.
    const int single = FittingCellHeight(QString(60, QLatin1Char('A')), box, 25, 8);
    EXPECT_EQ(single, 23);
    // Sixty ideographs without a blank wrap between them as well.
    EXPECT_EQ(FittingCellHeight(QString(60, QChar(0x6797)), box, 25, 8), 17);
    // Nothing fits: the smallest height.
    EXPECT_EQ(FittingCellHeight(QString(2000, QLatin1Char('A')), box, 25, 8), 8);
}

} // namespace
