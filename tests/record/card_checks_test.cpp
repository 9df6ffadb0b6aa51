// The checks a desk makes on the card itself, over cards made by the simulator's card
// writer, on a fixed day; and the words the archive keeps them by.
#include "common/record/card_checks.h"

#include "readersim/card_fields.h"
#include "readersim/demo_deck.h"
#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

// The third number is the day of the week (1 is Monday), so the day of the month is the 4 and the
// hour is the 10.
const SystemTime kToday{2027, 1, 1, 4, 10, 0, 0, 0}; // 4 January 2027

// birth must be eight digits: 6 + 8 + 3 make the 17 characters from which the 18th, the check
// character, is worked out. The birth date goes into both the field and the number, so the two
// agree until a test changes one.
CardFields Resident(const std::string& birth, const std::string& from, const std::string& to)
{
    const std::string first17 = "110101" + birth + "002";
    return CardFields{"测试", "1", "01", birth, "北京市东城区示例胡同1号", first17 + IdCheckCharacter(first17),
                      "北京市公安局", from, to};
}

// The card is encoded first, so CheckCard reads the bytes a reader would deliver and not the
// fields themselves.
std::string Words(const CardFields& card, const CardCheckSwitches& switches)
{
    const BuiltMessage message = BuildBaseMessage(card);
    EXPECT_EQ(message.error, "");
    return CardCheckWords(CheckCard(message.bytes.data(), switches, kToday));
}

TEST(CardChecks, EachCheckOnItsOwnCards)
{
    const CardCheckSwitches defaults;
    CardCheckSwitches withMinor;
    withMinor.minor = true;
    const CardCheckSwitches none{false, false, false, false};
    CardFields wrongCheck = Resident("19900101", "20200101", "20400101");
    // Whichever character was right, this one differs: a '0' becomes '1' and anything else becomes
    // '0'.
    wrongCheck.idNumber.back() = wrongCheck.idNumber.back() == '0' ? '1' : '0';
    CardFields otherBirth = Resident("19900101", "20200101", "20400101");
    // The number keeps 19900101 and its valid check character, so the comparison of birth dates
    // alone must catch this card.
    otherBirth.birth = "19900102";
    // This number has 15 characters and starts with letters, so the resident rules would call it a
    // mismatch. Its validity ended on 20200403, hence "expired" and nothing more.
    CardFields foreigner2017{"", "2", "", "19860214", "", "GBR910086021401", "", "20190403", "20200403", "I",
                             "FAIRWEATHER, ALEX", "GBR", "", "", "01", "9100"};

    struct Case {
        const char* what;
        CardFields card;
        CardCheckSwitches switches;
        const char* words;
    };
    // Both ends of the validity count as valid days: an end of 20270104 passes and 20270103 is
    // expired. A holder born on 20090105 turns 18 on 20270105 and is still a minor today. An end
    // of 20251340 must give "baddate", although compared as a plain number it would look expired.
    // Where several checks fail, the order of the words matters too.
    const Case cases[] = {
        {"a good card", Resident("19900101", "20200101", "20400101"), defaults, ""},
        {"ended yesterday", Resident("19900101", "20070103", "20270103"), defaults, "expired"},
        {"ends today", Resident("19900101", "20070104", "20270104"), defaults, ""},
        {"long-term", Resident("19600101", "20070104", "长期"), defaults, ""},
        {"starts tomorrow", Resident("19900101", "20270105", "20470105"), defaults, "notyetvalid"},
        {"starts today", Resident("19900101", "20270104", "20470104"), defaults, ""},
        {"18 tomorrow, minor on", Resident("20090105", "20200101", "20300101"), withMinor, "minor"},
        {"18 tomorrow, minor off", Resident("20090105", "20200101", "20300101"), defaults, ""},
        {"18 today", Resident("20090104", "20200101", "20300101"), withMinor, ""},
        {"18 in March", Resident("20090301", "20200101", "20300101"), withMinor, "minor"},
        {"wrong check character", wrongCheck, defaults, "mismatch"},
        {"number's birth date differs", otherBirth, defaults, "mismatch"},
        {"all at once", Resident("20100101", "20270105", "20260101"), withMinor, "expired notyetvalid minor"},
        {"all switched off", Resident("20100101", "20270105", "20260101"), none, ""},
        {"no such end day", Resident("19900101", "20200101", "20251340"), defaults, "baddate"},
        {"no such birthday", Resident("19900230", "20200101", "20300101"), withMinor, "baddate"},
        {"bad date no check needs", Resident("19900101", "20200101", "20251340"), none, ""},
        {"2017 foreigner: no number check", foreigner2017, defaults, "expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Words(c.card, c.switches), c.words);
    }
}

TEST(CardChecks, WordsNoticesAndShortNames)
{
    const std::vector<CardCheck> all = {CardCheck::Expired, CardCheck::NotYetValid, CardCheck::Minor,
                                        CardCheck::NumberMismatch, CardCheck::BadDate};
    EXPECT_EQ(CardChecksOfWords(CardCheckWords(all)), all);
    // Repeated and unknown words are dropped, a double space does no harm, and the order of first
    // appearance is kept.
    EXPECT_EQ(CardChecksOfWords("minor  bogus expired minor"), (std::vector<CardCheck>{CardCheck::Minor, CardCheck::Expired}));
    EXPECT_EQ(CardCheckShortNames("expired minor"), "已过期、未成年");
    EXPECT_EQ(CardCheckShortNames(""), "");
    for (const CardCheck check : all)
        EXPECT_FALSE(std::string(CardCheckNotice(check)).empty());
    EXPECT_STREQ(CardCheckNotice(CardCheck::Expired), "此证件已超过有效期限。");
}

// The demo deck lays cards on the reader for the demo and the display tests: none of them
// may stop reading with a notice of the default checks today (its dates need renewing
// when this fails).
TEST(CardChecks, TheDemoDeckPassesEveryCheckToday)
{
    for (const DemoCard& card : DemoDeck()) {
        const BuiltMessage message = BuildBaseMessage(card.fields);
        // The empty braces stand for the default switches, which leave the check for minors off,
        // so a young demo person would not fail here.
        EXPECT_EQ(CardCheckWords(CheckCard(message.bytes.data(), {}, GetLocalTime())), "") << card.cardName;
    }
}

} // namespace
