// Qt's own texts in Chinese: the standard buttons of message boxes and dialogs, and the
// calendar pop-up's month names.
#include "common/gate/qt_translations.h"

#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(QtTranslations, StandardButtonsAndMonthsReadChinese)
{
    ASSERT_TRUE(LoadQtTranslations());
    QMessageBox box(QMessageBox::Question, QStringLiteral("黑名单"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(QLocale().monthName(3), QStringLiteral("三月"));
}
