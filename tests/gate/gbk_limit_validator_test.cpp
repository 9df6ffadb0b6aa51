// The GBK limit of the edit boxes: what is typed past the limit goes, and a character GBK
// cannot hold is refused wherever it comes in, instead of being stored as "?".
#include "common/gate/gbk_limit_validator.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

TEST(GbkLimitValidatorTest, RefusesWhatGbkCannotHoldAndWhatPassesTheLimit)
{
    struct Case {
        const char* text;
        int cursor;
        const char* kept;
        int keptCursor;
    };
    const Case cases[] = {
        {"长长", 2, "长长", 2},
        {"长😀", 3, "长", 1},           // typed at the end
        {"😀长", 2, "长", 0},           // typed at the start
        {"公安😀协查", 4, "公安协查", 2}, // pasted in the middle
        {"aกb", 2, "ab", 1},           // nor Thai
        {"长长长长长长长长长长x", 11, "长长长长长长长长长长", 10}, // 21 bytes: the typed x goes
    };
    QLineEdit box;
    GbkLimitValidator validator(20, &box);
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        int cursor = c.cursor;
        EXPECT_EQ(validator.validate(text, cursor), QValidator::Acceptable) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.kept)) << c.text;
        EXPECT_EQ(cursor, c.keptCursor) << c.text;
    }
}

} // namespace
