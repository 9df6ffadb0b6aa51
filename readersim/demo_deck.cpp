// The demo people and their portraits.
#include "readersim/demo_deck.h"

#include "readersim/card_writer.h"

#include <QDir>
#include <initializer_list>
#include <utility>

namespace {

// Holds the demo cards as fixed data and writes them out as card files. Ten resident cards come
// from the kRows table, while three functions supply one card each of the other kinds. DemoDeck
// joins them in name order and completes the 18-character ID numbers with their check character.
// WriteDemoDeck then draws each portrait and passes it with the fields to WriteCard, so the demo
// cards go through the same checks as typed ones.
struct DemoRow {
    const char* cardName;
    const char* name;
    const char* sex;
    const char* nation;
    const char* birth;
    const char* address;
    // Without the check character, which DemoDeck appends; a full 18-digit number here would come
    // out one too long and fail the form check.
    const char* idFirst17;
    const char* issuer;
    const char* validFrom;
    const char* validTo;
    PortraitStyle portrait;
};

// The colours stand before kRows because its rows copy them, and objects at namespace scope in one
// file are initialized in the order of their definition.
const QColor kLightSkin(246, 215, 190);
const QColor kMidSkin(225, 185, 150);
const QColor kDarkSkin(185, 140, 105);
const QColor kBlack(30, 25, 25);
const QColor kBrown(95, 60, 35);
const QColor kGrey(170, 170, 170);

const DemoRow kRows[] = {
    {"01-chen-xiao", "陈晓", "1", "01", "19850312", "云溪省青禾市白鹭区柳荫路18号", "91010219850312011",
     "青禾市公安局白鹭分局", "20150601", "20350601",
     {kLightSkin, kBlack, QColor(40, 60, 110), HairStyle::Short, false}},
    {"02-lin-yuqing", "林雨晴", "2", "01", "19920725", "云溪省青禾市白鹭区柳荫街道柳荫路188号翠湖花园17栋2单元1502室",
     "91010519920725014", "青禾市公安局白鹭分局", "20180110", "20280110",
     {kLightSkin, kBlack, QColor(190, 60, 80), HairStyle::Long, false}},
    {"03-ouyang-mingyue", "欧阳明月", "2", "03", "19780904", "丰川省临渡县桃源镇杏花村三组27号", "92020119780904012",
     "临渡县公安局", "20121020", "20321020",
     {kMidSkin, kBrown, QColor(60, 120, 90), HairStyle::Bun, true}},
    {"04-lan", "岚", "2", "01", "20010217", "云溪省青禾市明湖区书院街9号", "91030220010217010",
     "青禾市公安局明湖分局", "20190305", "20290305",
     {kLightSkin, kBrown, QColor(240, 180, 60), HairStyle::Curly, false}},
    {"05-bateer", "巴特尔", "1", "02", "19690530", "北漠自治区银草市草原路56号", "93030119690530011",
     "银草市公安局", "20090716", "20290716",
     {kDarkSkin, kBlack, QColor(120, 40, 40), HairStyle::Receding, false}},
    {"06-zhuoma", "卓玛", "2", "04", "19951111", "雪岭自治区云顶市圣湖路3号", "94042119951111010",
     "云顶市公安局", "20160822", "20360822",
     {kDarkSkin, kBlack, QColor(150, 30, 50), HairStyle::Long, false}},
    {"07-wang-jianguo", "王建国", "1", "01", "19500808", "云溪省青禾市白鹭区鼓楼巷2号", "91010219500808013",
     "青禾市公安局白鹭分局", "20100315", "长期",
     {kMidSkin, kGrey, QColor(70, 70, 80), HairStyle::Receding, true}},
    {"08-andelie", "安德烈", "1", "98", "19880101", "海澄市滨江区望海路66号", "95010419880101011",
     "海澄市公安局滨江分局", "20200506", "20400506",
     {kLightSkin, QColor(200, 160, 90), QColor(30, 90, 150), HairStyle::Curly, false}},
    {"09-zhao-yiming", "赵一鸣", "1", "01", "20080620", "云溪省青禾市明湖区学府路100号", "91010620080620011",
     "青禾市公安局明湖分局", "20240901", "20340901",
     {kLightSkin, kBlack, QColor(230, 230, 235), HairStyle::Short, false}},
    {"10-su-xiaomei", "苏小梅", "2", "08", "19730419", "南岭自治区桂溪市榕树街12号", "96020319730419010",
     "桂溪市公安局", "20140228", "20340228",
     {kMidSkin, kBrown, QColor(90, 60, 130), HairStyle::Bun, false}},
};

// The other kinds: a foreigner's card of 2017 and of 2023, and a residence permit, each
// given as the fields it carries.
using FieldValues = std::initializer_list<std::pair<std::string CardFields::*, std::string>>;

// Sets only the fields named in the list through their member pointers. The others stay empty,
// which BuildBaseMessage takes as not given, so a card must not name a field its kind lacks. If a
// field is listed twice, the later value wins.
CardFields Fields(const char* kind, FieldValues values)
{
    CardFields fields;
    fields.kind = kind;
    for (const auto& [field, value] : values)
        fields.*field = value;
    return fields;
}

// The 15-character number is given whole, as this form has no computed check character. The
// English name has 53 characters, within the 60 allowed, and joins the surname with a blank
// because the form check accepts only capitals, blanks and commas.
CardFields ForeignerCard()
{
    using F = CardFields;
    return Fields("I", {{&F::englishName, "FAIRWEATHER MONTGOMERY, ALEXANDRA CHARLOTTE ELIZABETH"},
                        {&F::name, "费雅丽"}, {&F::sex, "2"}, {&F::nationality, "GBR"}, {&F::birth, "19860214"},
                        {&F::idNumber, "GBR910086021401"}, {&F::validFrom, "20190403"}, {&F::validTo, "20290403"},
                        {&F::cardVersion, "01"}, {&F::issuerCode, "9100"}});
}

CardFields PermitCard()
{
    using F = CardFields;
    return Fields("J", {{&F::name, "陈家乐"}, {&F::sex, "1"}, {&F::birth, "19900315"},
                        {&F::address, "云溪省青禾市明湖区港湾路8号"},
                        {&F::idNumber, std::string("81000019900315003") + IdCheckCharacter("81000019900315003")},
                        {&F::issuer, "青禾市公安局明湖分局"}, {&F::validFrom, "20210705"}, {&F::validTo, "20310705"},
                        {&F::passNumber, "H90031500"}, {&F::issueCount, "02"}});
}

// Carries just the fields Foreigner2023Error asks for, so name, sex and birth stay empty and code
// that lists the deck must cope with that. The weighted sum of the digits is 357, which leaves 5
// modulo 11 and gives the check character '7'.
CardFields Foreigner2023Card()
{
    using F = CardFields;
    return Fields("Y", {{&F::idNumber, std::string("91095619750921001") + IdCheckCharacter("91095619750921001")},
                        {&F::validFrom, "20240110"}, {&F::validTo, "20340110"}});
}

} // namespace

std::vector<DemoCard> DemoDeck()
{
    std::vector<DemoCard> deck;
    for (const DemoRow& row : kRows) {
        // For 02-lin-yuqing the weighted sum is 288, 288 % 11 = 2, and the number ends in X.
        const std::string id = std::string(row.idFirst17) + IdCheckCharacter(row.idFirst17);
        using F = CardFields;
        deck.push_back({row.cardName,
                        Fields(" ", {{&F::name, row.name}, {&F::sex, row.sex}, {&F::nation, row.nation},
                                     {&F::birth, row.birth}, {&F::address, row.address}, {&F::idNumber, id},
                                     {&F::issuer, row.issuer}, {&F::validFrom, row.validFrom},
                                     {&F::validTo, row.validTo}}),
                        row.portrait});
    }
    // These follow the table rows so that the deck stays in the order of its numbered names.
    deck.push_back({"11-fairweather", ForeignerCard(),
                    {kLightSkin, QColor(200, 140, 60), QColor(40, 110, 70), HairStyle::Long, false}});
    deck.push_back({"12-chan-kalok", PermitCard(),
                    {kMidSkin, kBlack, QColor(200, 200, 210), HairStyle::Short, true}});
    deck.push_back({"13-novak", Foreigner2023Card(),
                    {kLightSkin, kBrown, QColor(110, 40, 40), HairStyle::Receding, false}});
    return deck;
}

std::string WriteDemoDeck(const QString& dir)
{
    // mkpath also succeeds when the directory already exists, so the deck can be written again
    // into the same place.
    if (!QDir().mkpath(dir))
        return "cannot create " + dir.toStdString();
    for (const DemoCard& card : DemoDeck()) {
        const QString base = QDir(dir).filePath(QString::fromStdString(card.cardName));
        // The first failure ends the run with the card's name before the error text; cards written
        // before it stay in the directory.
        const std::string error = WriteCard(base, card.fields, DrawPortrait(card.portrait));
        if (!error.empty())
            return card.cardName + ": " + error;
    }
    return {};
}
