// The suite's message box: a short text still leaves the window manager room for the
// whole title ("Norlen" was cut to "N...en" above a box as narrow as its text).
#include "common/gate/msgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <gtest/gtest.h>

TEST(MessageBox, IsWideEnoughForItsTitle)
{
    for (const QString& caption : {QStringLiteral("Norlen"), QStringLiteral("BlackList"), QStringLiteral("Tamsik")}) {
        bool closed = false;
        QWidget* box = ShowMessageBoxModeless(nullptr, MessageBoxCall{QStringLiteral("无"), caption, MsgIcon::Information,
                                                                      MsgButtons::Ok},
                                              [&] { closed = true; });
        ASSERT_NE(box, nullptr);
        EXPECT_GE(box->width(), QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 140)
            << caption.toStdString();
        box->close();
        QApplication::processEvents();
        EXPECT_TRUE(closed);
    }
}
