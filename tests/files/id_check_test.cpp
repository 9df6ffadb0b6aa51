// The two variants of the ID number form check over one table of typed texts.
#include "common/files/id_check.h"

#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    const char* number;  // accepted number, or "" with a message
    const char* message; // UTF-8, "" when accepted
};

struct IdCase {
    const char* typed; // UTF-8
    Expected manager;
    Expected viewer;
};

const char* const kEmpty = "身份证号码为空";
const char* const kLength = "身份证号码长度无效";
const char* const kInvalid = "身份证号码无效";
const char* const kCheck = "身份证号码校验位错误";

const IdCase kCases[] = {
    {"", {"", kEmpty}, {"", ""}},
    {"   ", {"", kLength}, {"", ""}},
    {"11010519491231002X", {"11010519491231002X", ""}, {"11010519491231002X", ""}},
    {"11010519491231002x", {"11010519491231002X", ""}, {"11010519491231002X", ""}},
    // The manager refuses a wrong check character; the viewer still finds such a card.
    {"110105194912310021", {"", kCheck}, {"110105194912310021", ""}},
    {"810000199003150030", {"", kCheck}, {"810000199003150030", ""}},
    {"910956197509210020", {"", kCheck}, {"910956197509210020", ""}},
    {"220101199003071239", {"220101199003071239", ""}, {"220101199003071239", ""}},
    {"11010519491231002 ", {"", kInvalid}, {"", kLength}},
    {"11010519491231002X\t\r\n", {"", kLength}, {"11010519491231002X", ""}},
    {" 11010519491231002X", {"", kLength}, {"", kLength}},
    {"11010519491231002A", {"", kInvalid}, {"", kInvalid}},
    {"1101051949123100X1", {"", kInvalid}, {"", kInvalid}},
    {"1101051949123100x1", {"", kInvalid}, {"", kInvalid}},
    {"110105491231002", {"", kInvalid}, {"", kInvalid}},
    // A foreigner's card of 2017: three capital letters and twelve digits.
    {"GBR910086021401", {"GBR910086021401", ""}, {"GBR910086021401", ""}},
    {"gbr910086021401", {"GBR910086021401", ""}, {"GBR910086021401", ""}},
    {"GB1910086021401", {"", kInvalid}, {"", kInvalid}},
    {"GBR91008602140X", {"", kInvalid}, {"", kInvalid}},
    {"GBR/..086021401", {"", kInvalid}, {"", kInvalid}},
    {"GBR91008602140", {"", kLength}, {"", kLength}},
    {"DEU110080123101", {"DEU110080123101", ""}, {"DEU110080123101", ""}},
    // A residence permit and a foreigner's card of 2023 have the resident number's form.
    {"810000199003150031", {"810000199003150031", ""}, {"810000199003150031", ""}},
    {"910956197509210017", {"910956197509210017", ""}, {"910956197509210017", ""}},
    // A full-width digit is two GBK bytes: 18 bytes, but not 18 ASCII digits.
    {"110105194912310１X", {"", kInvalid}, {"", kInvalid}},
    {"1101051949123100１", {"", kInvalid}, {"", kInvalid}},
};

void ExpectResult(const IdCheckResult& result, const Expected& expected, const char* variant, const char* typed)
{
    SCOPED_TRACE(std::string(variant) + " on \"" + typed + "\"");
    EXPECT_EQ(result.number, expected.number);
    EXPECT_EQ(Utf8FromGbk(result.message), expected.message);
    EXPECT_EQ(result.accepted(), *expected.message == '\0');
}

} // namespace

TEST(IdCheck, BothVariantsFollowTheTable)
{
    for (const IdCase& c : kCases) {
        const std::string typed = GbkFromUtf8(c.typed);
        ExpectResult(CheckIdNumber(typed), c.manager, "manager", c.typed);
        ExpectResult(CheckIdNumberFilter(typed), c.viewer, "viewer", c.typed);
    }
}
