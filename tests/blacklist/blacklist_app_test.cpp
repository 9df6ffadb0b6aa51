// The manager's start: the password gate comes first; a wrong password is refused and
// locks the mode, cancelling ends the program without the window, and the right password
// opens the manager window.
#include "blacklist/blacklist_app.h"
#include "manager_fixture.h"
#include "common/gate/password_gate_dialog.h"
#include "common/files/password_store.h"

#include <QAbstractButton>
#include <QTest>

namespace {

// What the operator does in the gate.
struct GateScript {
    // Typed as key presses into the gate's password box before OK is clicked.
    QString password;
    bool cancelAfterOk = false;
};

// The defaults mean "did not happen"; exitCode starts at -1 so that an expected 0 can only come
// from InitInstance.
struct StartSeen {
    bool gateShown = false;
    bool radiosLockedAfterOk = false;
    bool managerShown = false;
    QString managerTitle;
    int exitCode = -1;
};

StartSeen RunProgram(const GateScript& script)
{
    StartSeen seen;
    // The watcher must exist before InitInstance is called: its timer fires inside the modal loops
    // that call runs, and nothing else would operate the windows.
    const ModalWatcher watcher([&](QWidget* modal) {
        if (auto* gate = qobject_cast<CPassWordDlg*>(modal)) {
            seen.gateShown = true;
            auto* password = qobject_cast<QLineEdit*>(FindControl(gate, kIdGatePassword));
            QTest::keyClicks(password, script.password);
            // click() runs the OK handling before it returns, with the message box answered by the
            // fixture, so the radios read below show the state it left.
            qobject_cast<QAbstractButton*>(FindControl(gate, kIdGateOk))->click();
            const auto* change = FindControl(gate, kManagerPasswordGate.changeRadio.id);
            const auto* login = FindControl(gate, kManagerPasswordGate.loginRadio.id);
            seen.radiosLockedAfterOk = !change->isEnabled() && !login->isEnabled();
            // A refused password leaves the gate open, so without this Escape InitInstance would
            // not return.
            if (script.cancelAfterOk)
                QTest::keyClick(gate, Qt::Key_Escape);
        } else if (auto* manager = qobject_cast<CBlackListDlg*>(modal)) {
            seen.managerShown = true;
            seen.managerTitle = manager->windowTitle();
            // Closing the manager ends its modal loop and lets InitInstance return.
            QTest::keyClick(manager, Qt::Key_Escape);
        }
    });
    seen.exitCode = CBlackListApp().InitInstance();
    return seen;
}

} // namespace

using ManagerStart = ManagerTest;

TEST_F(ManagerStart, AWrongPasswordIsRefusedAndCancelEndsWithoutTheWindow)
{
    ASSERT_EQ(StorePassword("dx5k", "dx5k"), 1);
    // "dx5" is the stored password without its last character, so a comparison that stopped at the
    // typed length would wrongly accept it.
    const StartSeen seen = RunProgram({"dx5", true});
    EXPECT_TRUE(seen.gateShown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("密码错"));
    EXPECT_TRUE(seen.radiosLockedAfterOk);
    EXPECT_FALSE(seen.managerShown);
    EXPECT_EQ(seen.exitCode, 0);
}

TEST_F(ManagerStart, TheRightPasswordOpensTheManager)
{
    ASSERT_EQ(StorePassword("dx5k", "dx5k"), 1);
    const StartSeen seen = RunProgram({"dx5k"});
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(seen.managerShown);
    EXPECT_EQ(seen.managerTitle, QStringLiteral("黑名单"));
    // The exit code is 0 after a cancel too, so only managerShown tells the two endings apart.
    EXPECT_EQ(seen.exitCode, 0);
}
