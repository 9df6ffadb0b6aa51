// The viewer program's start: the password gate comes first; only the right password
// opens the viewer window, and cancelling the gate ends without it.
#include "common/gate/dialog_units.h"
#include "common/gate/msgbox.h"
#include "norlen/norlen_app.h"
#include "norlen/norlen_dialog.h"
#include "common/gate/password_gate_dialog.h"
#include "common/files/password_store.h"
#include "temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct StartSeen {
    QStringList boxes;
    QString viewerTitle; // empty when the viewer never opened
};

// Runs the program's start; in the gate types the password and presses OK, then Esc
// when the gate is still open; closes the viewer window once it is up.
StartSeen RunProgram(const QString& password)
{
    StartSeen seen;
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        seen.boxes << call.text;
        return MsgAnswer::Ok;
    });
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* gate = qobject_cast<CPassWordDlg*>(modal)) {
            QTest::keyClicks(qobject_cast<QLineEdit*>(FindControl(gate, kIdGatePassword)), password);
            qobject_cast<QAbstractButton*>(FindControl(gate, kIdGateOk))->click();
            if (gate->isVisible())
                QTest::keyClick(gate, Qt::Key_Escape);
        } else if (auto* viewer = qobject_cast<CNorlenDlg*>(modal)) {
            seen.viewerTitle = viewer->windowTitle();
            QTest::keyClick(viewer, Qt::Key_Escape);
        }
    });
    watcher.start(0);
    EXPECT_EQ(CNorlenApp().InitInstance(), 0);
    SetMessageBoxHandler({});
    return seen;
}

} // namespace

TEST(ViewerStart, OnlyTheRightPasswordOpensTheViewer)
{
    const TempDir work(true);
    ASSERT_EQ(StorePassword("k9", "k9"), 1);
    const StartSeen wrong = RunProgram("k8");
    EXPECT_EQ(wrong.boxes, QStringList{"密码错"});
    EXPECT_TRUE(wrong.viewerTitle.isEmpty());

    const StartSeen right = RunProgram("k9");
    EXPECT_TRUE(right.boxes.isEmpty());
    EXPECT_EQ(right.viewerTitle, "查询身份证信息");
}
