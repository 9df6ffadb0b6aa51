// The card face's texts per kind of card, placed on the units of the face layout.
#include "common/face/card_kind_face.h"

#include "platform/gbk.h"
#include "common/record/country_names.h"

#include <QStringList>
#include <Qt>
#include <cstring>
#include <string_view>

namespace {

constexpr int kSingleBottom = Qt::TextSingleLine | Qt::AlignBottom | Qt::AlignLeft;
constexpr int kWordBreak = Qt::TextWordWrap | Qt::AlignTop | Qt::AlignLeft;

const QString kHeadlineCountry = QStringLiteral("中 华 人 民 共 和 国");

template <size_t N>
QString Text(const char (&gbk)[N])
{
    return QStringFromGbk(std::string_view(gbk, strnlen(gbk, N)));
}

// The face under construction: a label is shown only when the kind's layout has its field.
struct FaceBuilder {
    const CardLayout& card;
    KindFace face;

    void Add(CardField field, const QString& label, const TextPlace& labelPlace, const QString& value,
             const TextPlace& valuePlace, bool fit = false)
    {
        if (!card[field].present())
            return;
        face.labels.push_back({labelPlace, label});
        face.values.push_back({valuePlace, value, fit});
    }

    // A field whose value is drawn elsewhere (the ID number).
    void AddLabel(CardField field, const QString& label, const TextPlace& labelPlace)
    {
        if (card[field].present())
            face.labels.push_back({labelPlace, label});
    }

    void AddValidity(const IdentityRecord& record, const CardFaceLayout& layout)
    {
        if (card[CardField::ValidFrom].present() || card[CardField::ValidTo].present()) {
            face.labels.push_back({layout.labels[LabelValidPeriod], QStringLiteral("有效期限")});
            face.values.push_back({layout.values[ValueValidPeriod], Text(record.validPeriod)});
        }
    }

};

// The viewer's latest address belongs to the read, not the card: every face has it.
void AddLatestAddress(KindFace& face, const IdentityRecord& record, const CardFaceLayout& layout)
{
    face.labels.push_back({layout.labels[LabelLatestAddress], QStringLiteral("最新地址")});
    face.values.push_back({layout.values[ValueLatestAddress], Text(record.latestAddress)});
}

KindFace ResidentFace(const IdentityRecord& record, const CardFaceLayout& layout)
{
    static const char16_t* const kLabels[kCardLabelCount] = {
        u"姓 名", u"性 别", u"民 族", u"出 生", u"住 址", u"公民身份证号码", u"签发机关", u"有效期限", u"最新地址"};
    KindFace face{kHeadlineCountry, QStringLiteral("居  民  身  份  证"), {}, {}};
    for (int i = 0; i < kCardLabelCount; ++i)
        face.labels.push_back({layout.labels[i], QString::fromUtf16(kLabels[i])});
    const QString values[kCardValueCount] = {
        Text(record.name),    Text(record.sex),    Text(record.nation),        Text(record.birthDate),
        Text(record.address), Text(record.issuer), Text(record.validPeriod), Text(record.latestAddress)};
    for (int i = 0; i < kCardValueCount; ++i)
        face.values.push_back({layout.values[i], values[i]});
    return face;
}

// The residence permit: the resident card's places, its pass number where the nation
// stands and its issue count beside the birth date.
KindFace PermitFace(const IdentityRecord& record, const CardLayout& card, const CardFaceLayout& l)
{
    using F = CardField;
    const int e = l.e, c = l.c, r = l.r;
    const int row2 = l.labels[LabelSex].point.y();
    FaceBuilder b{card, {kHeadlineCountry, QStringLiteral("港 澳 台 居 民 居 住 证"), {}, {}}};
    b.Add(F::Name, QStringLiteral("姓 名"), l.labels[LabelName], Text(record.name), l.values[ValueName]);
    b.Add(F::Sex, QStringLiteral("性 别"), l.labels[LabelSex], Text(record.sex), l.values[ValueSex]);
    b.Add(F::PassNumber, QStringLiteral("通行证号码"), l.labels[LabelNation], Text(record.passNumber),
          PlaceAt(e + 17 * c, row2));
    b.Add(F::BirthDate, QStringLiteral("出 生"), l.labels[LabelBirth], Text(record.birthDate), l.values[ValueBirthDate]);
    b.Add(F::IssueCount, QStringLiteral("签发次数"), PlaceAt(e + 16 * c, 10 * r), Text(record.issueCount),
          PlaceAt(e + 22 * c, 10 * r));
    b.Add(F::Address, QStringLiteral("住 址"), l.labels[LabelAddress], Text(record.address), l.values[ValueAddress]);
    b.AddLabel(F::IdNumber, QStringLiteral("公民身份号码"), l.labels[LabelIdNumber]);
    b.Add(F::Issuer, QStringLiteral("签发机关"), l.labels[LabelIssuer], Text(record.issuer), l.values[ValueIssuer]);
    b.AddValidity(record, l);
    AddLatestAddress(b.face, record, l);
    return b.face;
}

// The foreigner's permanent residence card: the English name over three rows beside the
// photo, the Chinese name and the nationality (each wrapped or shrunk to stay whole, never
// under the photo), then the Chinese name, sex and nationality,
// birth date, number, issuing office code and card version, validity.
KindFace ForeignerFace(const IdentityRecord& record, const CardLayout& card, const CardFaceLayout& l)
{
    using F = CardField;
    const int e = l.e, c = l.c, r = l.r, k = l.k;
    const int sexRow = l.labels[LabelAddress].point.y();
    const int issuerTop = l.labels[LabelIssuer].rect.top();
    const int issuerBottom = l.labels[LabelIssuer].rect.bottom() + 1;
    const int right = l.values[ValueIssuer].rect.right() + 1;
    FaceBuilder b{card, {kHeadlineCountry, QStringLiteral("外国人永久居留身份证"), {}, {}}};
    // The texts beside the photo end a column short of it.
    const int besidePhoto = e + (3 * k) / 4 - c;
    b.Add(F::EnglishName, QStringLiteral("英文姓名"), l.labels[LabelName], Text(record.englishName),
          PlaceIn(e + 7 * c, 7 * r, besidePhoto, 10 * r, kWordBreak), true);
    b.Add(F::Name, QStringLiteral("中文姓名"), PlaceAt(e + c, 10 * r), Text(record.name),
          PlaceIn(e + 7 * c, 10 * r, besidePhoto, sexRow, kWordBreak), true);
    b.Add(F::Sex, QStringLiteral("性 别"), PlaceAt(e + c, sexRow), Text(record.sex), PlaceAt(e + 7 * c, sexRow));
    b.Add(F::Nationality, QStringLiteral("国 籍"), PlaceAt(e + 11 * c, sexRow),
          QStringFromGbk(NationalityText(record.nationality)),
          PlaceIn(e + 15 * c, sexRow, besidePhoto, 13 * r, kWordBreak), true);
    b.Add(F::BirthDate, QStringLiteral("出生日期"), PlaceAt(e + c, 13 * r), Text(record.birthDate),
          PlaceAt(e + 7 * c, 13 * r));
    b.AddLabel(F::IdNumber, QStringLiteral("证件号码"), l.labels[LabelIdNumber]);
    b.Add(F::IssuerCode, QStringLiteral("机关代码"), l.labels[LabelIssuer], Text(record.issuerCode),
          PlaceIn(e + 7 * c, issuerTop, e + 13 * c, issuerBottom, kSingleBottom));
    b.Add(F::CardVersion, QStringLiteral("证件版本"), PlaceIn(e + 13 * c, issuerTop, e + 18 * c, issuerBottom, kSingleBottom),
          Text(record.cardVersion), PlaceIn(e + 19 * c, issuerTop, right, issuerBottom, kSingleBottom));
    b.AddValidity(record, l);
    AddLatestAddress(b.face, record, l);
    return b.face;
}

// Half-em units of a text: Latin characters one, everything else two.
int HalfEms(const QString& text)
{
    int units = 0;
    for (const QChar ch : text)
        units += ch.unicode() < 0x100 ? 1 : 2;
    return units;
}

} // namespace

KindFace FaceOfRecord(const IdentityRecord& record, const CardFaceLayout& layout)
{
    const CardLayout* card = CardLayouts().Find(record.cardKind == '\0' ? kResidentKind : record.cardKind);
    if (card == nullptr) {
        // An unknown kind shows only what belongs to the read, never a card it may not be.
        KindFace face;
        AddLatestAddress(face, record, layout);
        return face;
    }
    switch (card->face) {
    case CardFace::Resident: return ResidentFace(record, layout);
    case CardFace::Permit: return PermitFace(record, *card, layout);
    case CardFace::Foreigner: return ForeignerFace(record, *card, layout);
    }
    return ResidentFace(record, layout);
}

int FittingCellHeight(const QString& text, const QSize& size, int maxHeight, int minHeight)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int height = maxHeight; height > minHeight; --height) {
        const int lineUnits = 2 * size.width() / height;
        int lines = 0;
        int used = 0;
        bool fits = true;
        for (const QString& word : words) {
            const int units = HalfEms(word);
            if (lines > 0 && used + 1 + units <= lineUnits) {
                used += 1 + units;
                continue;
            }
            // A word wider than a line is broken between its characters.
            ++lines;
            used = 0;
            for (const QChar ch : word) {
                const int charUnits = HalfEms(QString(ch));
                if (charUnits > lineUnits) {
                    fits = false;
                    break;
                }
                if (used + charUnits > lineUnits) {
                    ++lines;
                    used = 0;
                }
                used += charUnits;
            }
        }
        if (fits && lines * height <= size.height())
            return height;
    }
    return minHeight;
}

bool TextFitsAt(const QString& text, const QSize& size, int cellHeight)
{
    return FittingCellHeight(text, size, cellHeight, cellHeight - 1) == cellHeight;
}

int SmallestFittedHeight(int valueHeight)
{
    return (2 * valueHeight) / 3;
}
