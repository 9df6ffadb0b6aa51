// The password gate: logins against the shared password file, the locked mode after the
// first OK, a change of password that opens both companions, its failures, box limits
// and cancel.
#include "common/gate/dialog_units.h"
#include "gate_test_support.h"
#include "platform/gbk.h"
#include "common/gate/password_gate_dialog.h"
#include "common/files/password_store.h"
#include "template_size.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

// Drives a gate by its controls, as the operator would.
struct Gate {
    // The window is shown at once because isVisible() on a control is true only while its window
    // is visible too. The member layout is a reference, so the template must outlive the Gate.
    explicit Gate(const PasswordGateTemplate& layout) : layout(layout), dialog(layout) { dialog.show(); }

    // Gives null when the control is not of class T. The helpers below use the result unchecked,
    // so T has to match the control behind the id.
    template <typename T> T* control(int id) { return qobject_cast<T*>(FindControl(&dialog, id)); }
    QLineEdit* password() { return control<QLineEdit>(kIdGatePassword); }
    QLineEdit* repeat() { return control<QLineEdit>(kIdGateRepeat); }
    // The radio ids are read from the template, so the same helpers drive the manager's and the
    // viewer's gate.
    QRadioButton* loginRadio() { return control<QRadioButton>(layout.loginRadio.id); }
    QRadioButton* changeRadio() { return control<QRadioButton>(layout.changeRadio.id); }
    void ok() { control<QPushButton>(kIdGateOk)->click(); }
    // Needs both signs: the dialog was accepted and its window has gone. A refused login leaves it
    // visible, and a cancelled one is hidden but Rejected.
    bool opened() const { return dialog.result() == QDialog::Accepted && !dialog.isVisible(); }

    const PasswordGateTemplate& layout;
    CPassWordDlg dialog;
};

// Opening the stream creates the file or cuts it to zero bytes, and the temporary closes it at
// once. That gives the zero-length file that stands for the empty password.
void WriteEmptyConfig() { std::ofstream("Config.dat", std::ios::binary); }

// StorePassword is given GBK bytes here, while the edit boxes hold Unicode text: "密码12" becomes 2
// + 2 + 1 + 1 = 6 bytes.
std::string Gbk(const char* utf8) { return GbkFromUtf8(utf8); }

} // namespace

using PasswordGateTest = GateTest;

TEST_F(PasswordGateTest, LoginAcceptsOnlyTheStoredPassword)
{
    // None and Empty are different cases: with no file even an empty box is refused, while an
    // empty file accepts exactly that.
    enum class File { None, Empty, Stored };
    struct Case {
        File file;
        const char* typed;
        bool opens;
    };
    const Case cases[] = {
        {File::Stored, "密码12", true}, {File::Stored, "密码1", false},
        {File::Empty, "", true},        {File::Empty, "a", false},      {File::None, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears what the previous round left, so that each row meets only the file it asks for.
        // Removing a file that is not there is no error.
        std::filesystem::remove("Config.dat");
        if (c.file == File::Empty)
            WriteEmptyConfig();
        if (c.file == File::Stored) {
            ASSERT_EQ(StorePassword(Gbk("密码12"), Gbk("密码12")), 1);
        }
        // The recorder lives as long as the fixture, so it must be emptied for the count of one
        // below to hold in every round.
        boxes.clear();

        Gate gate(kManagerPasswordGate);
        gate.password()->setText(QString::fromUtf8(c.typed));
        gate.ok();

        EXPECT_EQ(gate.opened(), c.opens);
        if (!c.opens) {
            // ASSERT rather than EXPECT, since boxes[0] is read next.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("密码错"));
            EXPECT_TRUE(boxes[0].caption.isEmpty());
            EXPECT_EQ(boxes[0].icon, MsgIcon::Error);
            EXPECT_TRUE(gate.dialog.isVisible());
            EXPECT_EQ(gate.password()->text(), QString::fromUtf8(c.typed));
        }
    }
}

// A station folder whose name GBK cannot hold: the gate still finds its Config.dat, and a
// change is stored there, not in a look-alike folder.
TEST_F(PasswordGateTest, StationFolderGbkCannotNameKeepsItsPasswordFile)
{
    const std::filesystem::path station = work.path() / "站点ø";
    std::filesystem::create_directory(station);
    // Config.dat is looked up relative to the current folder, so entering the station folder is
    // what directs the gate and StorePassword to it.
    std::filesystem::current_path(station);
    WriteEmptyConfig();

    Gate login(kManagerPasswordGate);
    login.ok();
    EXPECT_TRUE(login.opened());
    EXPECT_TRUE(boxes.empty());

    ASSERT_EQ(StorePassword(Gbk("密码12"), Gbk("密码12")), 1);
    Gate again(kViewerPasswordGate);
    again.password()->setText(QStringLiteral("密码12"));
    again.ok();
    EXPECT_TRUE(again.opened());
    // The file began with zero bytes, so a larger size shows that the new hash went into this
    // folder.
    EXPECT_GT(std::filesystem::file_size(station / "Config.dat"), 0u);
}

TEST_F(PasswordGateTest, WrongLoginLocksTheMode)
{
    ASSERT_EQ(StorePassword("secret", "secret"), 1);
    Gate gate(kManagerPasswordGate);
    EXPECT_EQ(gate.dialog.focusWidget(), FindControl(&gate.dialog, kIdGateOk));
    EXPECT_TRUE(gate.loginRadio()->isChecked());

    gate.password()->setText("wrong");
    gate.ok();
    EXPECT_FALSE(gate.loginRadio()->isEnabled());
    EXPECT_FALSE(gate.changeRadio()->isEnabled());

    // click() does nothing on a disabled button, so the mode must stay Login and the repeat box
    // hidden.
    gate.changeRadio()->click();
    EXPECT_EQ(gate.dialog.mode(), Login);
    EXPECT_FALSE(gate.repeat()->isVisible());

    // Another try in the same dialog still logs in.
    gate.password()->setText("secret");
    gate.ok();
    EXPECT_TRUE(gate.opened());
}

TEST_F(PasswordGateTest, ChangeOpensThisProgramAndTheOtherCompanion)
{
    struct Case {
        const char* name;
        const PasswordGateTemplate& changedIn;
        const PasswordGateTemplate& openedIn;
    };
    const Case cases[] = {{"manager to viewer", kManagerPasswordGate, kViewerPasswordGate},
                          {"viewer to manager", kViewerPasswordGate, kManagerPasswordGate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left "新的pw" in the file, so each round sets the old password afresh.
        ASSERT_EQ(StorePassword("old", "old"), 1);
        boxes.clear();

        Gate change(c.changedIn);
        // A change takes two steps in one window: VerifyOld checks the current password, then
        // EnterNew takes the new one twice. Each OK moves at most one step.
        change.changeRadio()->click();
        EXPECT_EQ(change.dialog.mode(), VerifyOld);
        change.password()->setText("olt");
        change.ok();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("密码错"));
        EXPECT_EQ(change.dialog.mode(), VerifyOld);
        // After a wrong old password the repeat box stays hidden, so the dialog offers no way yet
        // to enter a new one.
        EXPECT_FALSE(change.repeat()->isVisible());

        change.password()->setText("old");
        change.ok();
        EXPECT_EQ(change.dialog.mode(), EnterNew);
        EXPECT_EQ(change.control<QLabel>(kIdGatePasswordLabel)->text(), QStringLiteral("新密码:"));
        // The box that held the old password now serves for the new one, so it must be emptied as
        // well as relabelled.
        EXPECT_TRUE(change.password()->text().isEmpty());
        EXPECT_TRUE(change.repeat()->isVisible());
        EXPECT_TRUE(change.control<QLabel>(kIdGateRepeatLabel)->isVisible());

        change.password()->setText(QStringLiteral("新的pw"));
        change.repeat()->setText(QStringLiteral("新的pw"));
        change.ok();
        EXPECT_TRUE(change.opened());

        // This gate is built from the other program's template and knows nothing of the first
        // dialog; it can open only through the file the change wrote.
        Gate other(c.openedIn);
        other.password()->setText(QStringLiteral("新的pw"));
        other.ok();
        EXPECT_TRUE(other.opened());
    }
}

TEST_F(PasswordGateTest, FailedChangeStaysForAnotherTry)
{
    ASSERT_EQ(StorePassword("old", "old"), 1);
    Gate gate(kViewerPasswordGate);
    gate.changeRadio()->click();
    gate.password()->setText("old");
    gate.ok();
    ASSERT_EQ(gate.dialog.mode(), EnterNew);

    gate.password()->setText("new1");
    gate.repeat()->setText("new2");
    gate.ok();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("两次密码不同"));
    EXPECT_TRUE(boxes[0].caption.isEmpty());
    EXPECT_EQ(boxes[0].icon, MsgIcon::Warning);
    EXPECT_EQ(gate.dialog.mode(), EnterNew);
    // What was typed survives the mismatch, so correcting the repeat box alone is enough: the
    // password box still holds "new1" for the tries below.
    EXPECT_EQ(gate.repeat()->text(), "new2");

    // A folder in the file's place: the file cannot be created.
    std::filesystem::remove("Config.dat");
    // The subfolder keeps Config.dat from being an empty folder, which a plain remove could clear
    // out of the way.
    std::filesystem::create_directories("Config.dat/keep");
    gate.repeat()->setText("new1");
    gate.ok();
    // The mismatch box is still recorded, so the failed store is the second entry.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, QStringLiteral("密码创建失败"));
    EXPECT_EQ(boxes[1].icon, MsgIcon::Error);
    EXPECT_TRUE(gate.dialog.isVisible());

    // remove_all is needed as the folder is not empty. The next OK works from the entries still in
    // the boxes: the dialog stayed in EnterNew, and the old password is not asked for again
    // although its file is gone.
    std::filesystem::remove_all("Config.dat");
    gate.ok();
    EXPECT_TRUE(gate.opened());
    EXPECT_TRUE(VerifyPassword("new1"));
}

TEST_F(PasswordGateTest, BoxesTakeTenGbkBytes)
{
    struct Case {
        const char* before;
        int cursor;
        const char* inserted;
        const char* after;
    };
    // The limit trims the inserted text and leaves what was there. "XYZ" at position 3 of the 8
    // bytes "abcdefgh" would make 11, so Z goes and "XY" stays. A Chinese character is never
    // halved: after 9 bytes "一" would make 11, so all of it is refused, while after 8 it just
    // fits.
    const Case cases[] = {
        {"", 0, "abcdefghijk", "abcdefghij"},
        {"", 0, "一二三四五六", "一二三四五"},
        {"一二三四五", 5, "a", "一二三四五"},
        {"abcdefghi", 9, "一", "abcdefghi"},
        {"abcdefgh", 8, "一", "abcdefgh一"},
        {"abcdefgh", 3, "XYZ", "abcXYdefgh"},
    };
    Gate gate(kManagerPasswordGate);
    // The repeat box is still hidden in Login mode, but insert() works on a hidden box, so its
    // limit can be tested the same way.
    for (QLineEdit* box : {gate.password(), gate.repeat()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.inserted);
            box->setText(QString::fromUtf8(c.before));
            // Has to follow setText, which moves the cursor to the end.
            box->setCursorPosition(c.cursor);
            box->insert(QString::fromUtf8(c.inserted));
            EXPECT_EQ(box->text(), QString::fromUtf8(c.after));
        }
    }
}

TEST_F(PasswordGateTest, EscAndCloseBoxCancel)
{
    // With an empty file an untouched box would log in, so Rejected below shows that Esc cancelled
    // instead of acting as OK.
    WriteEmptyConfig();
    Gate byEsc(kManagerPasswordGate);
    QTest::keyClick(&byEsc.dialog, Qt::Key_Escape);
    EXPECT_FALSE(byEsc.dialog.isVisible());
    EXPECT_EQ(byEsc.dialog.result(), QDialog::Rejected);

    Gate byCloseBox(kViewerPasswordGate);
    // Starts a change first, so closing is tried in the VerifyOld step as well as from the plain
    // login above.
    byCloseBox.changeRadio()->click();
    byCloseBox.dialog.close();
    EXPECT_FALSE(byCloseBox.dialog.isVisible());
    EXPECT_EQ(byCloseBox.dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.empty());
}

// 118 x 86 dialog units at the Song face's 6 x 11 base units (8 points).
TEST_F(PasswordGateTest, GateHasItsTemplateSize)
{
    Gate gate(kManagerPasswordGate);
    // Units across are quarters of the base width and units down are eighths of the base height:
    // 118 * 6 / 4 = 177, and 86 * 11 / 8 = 118.25, which rounds to 118.
    ExpectTemplateSize(gate.dialog, QSize(177, 118));
}
