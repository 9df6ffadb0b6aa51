// The configuration dialog and the baud-rate dialog, driven through their controls with a
// stand-in for the main window, the serial ports and the reader's baud calls.
#include "tamsik/com_baud_dialog.h"
#include "tamsik/config_dialog.h"
#include "common/gate/dialog_units.h"
#include "common/gate/msgbox.h"
#include "common/record/settings.h"
#include "station_folder.h"
#include "temp_dir.h"
#include "template_size.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <set>

namespace {

// The reader's baud calls, scripted.
struct BaudScript {
    // The status the scripted calls return and the rate they report. A test changes these between
    // clicks to script the next answer.
    int getResult = kSdtSuccess;
    unsigned getRate = 0;
    int setResult = kSdtSuccess;
    // The port of every get call in call order, so a test can check both how often the reader was
    // asked and for which port.
    std::vector<int> getPorts;
    std::vector<std::array<unsigned, 3>> setCalls; // port, current rate, new rate
} g_baud;

// The rate is written even when the scripted result is a failure, so a test can pair an error code
// with a rate left over from an earlier step.
int ScriptedGetBaud(int port, unsigned* rate)
{
    g_baud.getPorts.push_back(port);
    *rate = g_baud.getRate;
    return g_baud.getResult;
}

// Records the arguments before returning, so refused calls are logged too.
int ScriptedSetBaud(int port, unsigned current, unsigned wanted)
{
    g_baud.setCalls.push_back({unsigned(port), current, wanted});
    return g_baud.setResult;
}

// The members are filled by position, and the two baud calls take the seventh and eighth places.
// The null entries must not be called, so a test using this reader may not reach a path that opens
// a port or reads a card.
const ReaderInterface kBaudReader{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  ScriptedGetBaud, ScriptedSetBaud, nullptr};

// Looks a control up by its id and checks its class. An absent id or a wrong class gives null,
// which is reported with the id but does not stop the test, so the caller's next dereference would
// crash.
template <class T>
T* Control(const QWidget* dialog, int id)
{
    T* control = qobject_cast<T*>(FindControl(dialog, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Holds what both dialogs' tests share: a temporary folder, captured message texts and a scripted
// main window. Open must come after any script that initialisation itself is to see, because
// OnInitDialog may already run the main window.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script is a global shared by the whole test program, so results and recorded calls
        // from an earlier test would otherwise leak into this one.
        g_baud = BaudScript{};
        // Answers Ok at once, so no message box waits for an operator, and keeps the text for the
        // test to check.
        SetMessageBoxHandler([this](const MessageBoxCall& box) {
            m_messages.push_back(box.text);
            return MsgAnswer::Ok;
        });
    }
    // The handler captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { SetMessageBoxHandler({}); }

    // Loads the settings file and opens the dialog; serial ports in `ports` are present.
    std::unique_ptr<CConfigDlg> Open(const std::string& settings, std::set<int> ports = {})
    {
        // The file has to be written before LoadSettings, and both before the dialog is built and
        // fills its controls from the settings.
        WriteSettingsFile(settings);
        LoadSettings();
        auto dialog = std::make_unique<CConfigDlg>(
            kBaudReader,
            [this] {
                // Counts across all dialogs opened in one test. The hook runs before the result is
                // read, and both are looked up at call time, so a test may set them after Open.
                ++m_mainWindowRuns;
                if (m_duringMainWindow)
                    m_duringMainWindow();
                return m_mainWindowResult;
            },
            [ports](int n) { return ports.count(n) == 1; });
        // Called directly, so the controls are filled without showing the dialog. The return value
        // is kept because false means the dialog is not to be run.
        m_initialised = dialog->OnInitDialog();
        return dialog;
    }

    // Declared first, so the folder outlives the other members.
    TempDir m_dir{true};
    std::vector<QString> m_messages;
    int m_mainWindowRuns = 0;
    int m_mainWindowResult = QDialog::Rejected;
    std::function<void()> m_duringMainWindow;
    bool m_initialised = false;
};

using ConfigDialogTest = DialogTest;

// The Song face's base units (8 x 16 at 12 points, 7 x 13 at 10): 308 x 195 and 171 x 87
// dialog units.
TEST_F(ConfigDialogTest, DialogsHaveTheirTemplateSizes)
{
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 308 * 8 / 4 = 616 and 195 * 16 / 8 = 390. For the baud dialog, 171 * 7 / 4 = 299.25
    // and 87 * 13 / 8 = 141.375 come out as 299 and 141.
    auto dialog = Open("");
    ExpectTemplateSize(*dialog, QSize(616, 390));
    CComBaudDlg baud(kBaudReader);
    ExpectTemplateSize(baud, QSize(299, 141));
}

TEST_F(ConfigDialogTest, UsbPortIsShownAndKeptByStart)
{
    // USB ports are stored as 1000 plus their number, so 1003 is shown as USB3.
    auto dialog = Open("[Port]\nType=1\nUSBPort=1003\n");
    EXPECT_TRUE(Control<QRadioButton>(dialog.get(), kIdConfigUsb)->isChecked());
    EXPECT_EQ(Control<QComboBox>(dialog.get(), kIdConfigPortList)->currentText(), "USB3");

    Control<QPushButton>(dialog.get(), kIdConfigStart)->click();
    EXPECT_EQ(m_mainWindowRuns, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted); // the main window ended the program
    EXPECT_EQ(SettingsFileInt("Port", "USBPort"), 1003);
}

// Chooses the folder in the folder browser the button opens.
void ChooseFolderWhenAsked(const QString& folder)
{
    // Like the polling timer, this is set before the click. If the browser is not up after 50 ms,
    // the function schedules itself again; the folder is captured by value because the caller's
    // string may be gone by then.
    QTimer::singleShot(50, [folder] {
        auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!browser)
            return ChooseFolderWhenAsked(folder);
        browser->setDirectory(folder); // with nothing typed, the folder shown is the one chosen
        static_cast<QDialog*>(browser)->accept(); // QFileDialog::accept, public through QDialog
    });
}

// A folder whose path cannot hold its final "/" within the setting's 260 bytes is refused
// with a message, the setting and the field stay; a shorter one is taken.
TEST_F(ConfigDialogTest, SaveFolderTooLongForTheSettingIsRefused)
{
    auto dialog = Open("[Save]\nSavePath=/data/cards/\n");
    // Two nested names are used because common file systems limit a single name to 255 bytes.
    // Together they add 200 + 1 + 60 = 261 bytes to the temporary folder's path, which is past the
    // limit whatever that path is.
    const std::string deep = m_dir.dir() + std::string(200, 'a') + "/" + std::string(60, 'b');
    std::filesystem::create_directories(deep);
    ASSERT_GT(deep.size(), 259u);

    ChooseFolderWhenAsked(QString::fromStdString(deep));
    Control<QPushButton>(dialog.get(), kIdConfigBrowseSavePath)->click();
    EXPECT_EQ(m_messages, std::vector<QString>{QStringLiteral("保存路径太长，请选择路径较短的文件夹。")});
    EXPECT_STREQ(GetSavePath(), "/data/cards/");
    EXPECT_EQ(Control<QLineEdit>(dialog.get(), kIdConfigSavePath)->text(), "/data/cards/");

    // With the final "/" this adds 201 bytes to the temporary folder's path, which fits as long as
    // that path is short.
    const std::string shorter = m_dir.dir() + std::string(200, 'a');
    ChooseFolderWhenAsked(QString::fromStdString(shorter));
    Control<QPushButton>(dialog.get(), kIdConfigBrowseSavePath)->click();
    // Still the one message from the refused folder, so the second choice was taken silently.
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(GetSavePath(), shorter + "/");
}

TEST_F(ConfigDialogTest, UsbPortOutOfRangeSelectsTheFirstEntry)
{
    // 1000 lies one below USB1's 1001, so it matches no entry.
    auto dialog = Open("[Port]\nType=1\nUSBPort=1000\n");
    EXPECT_EQ(Control<QComboBox>(dialog.get(), kIdConfigPortList)->currentText(), "USB1");
}

TEST_F(ConfigDialogTest, SerialListShowsOpenablePortsAndStartStoresTheChosenOne)
{
    // Only ports 1 and 3 can be opened, so COM3 is the second entry. The list index and the port
    // number differ, and the selection has to go by number.
    auto dialog = Open("[Port]\nType=0\nCOMPort=3\n", {1, 3});
    auto* ports = Control<QComboBox>(dialog.get(), kIdConfigPortList);
    EXPECT_TRUE(Control<QRadioButton>(dialog.get(), kIdConfigSerial)->isChecked());
    ASSERT_EQ(ports->count(), 2);
    EXPECT_EQ(ports->currentText(), "COM3");

    // Entry 0 is COM1, and the file must receive the port number 1, not the index 0.
    ports->setCurrentIndex(0);
    dialog->accept();
    EXPECT_EQ(SettingsFileInt("Port", "COMPort"), 1);
    EXPECT_EQ(SettingsFileInt("Port", "Type"), 0);
}

TEST_F(ConfigDialogTest, SwitchingTypesShowsEachTypesOwnPort)
{
    auto dialog = Open("[Port]\nType=0\nCOMPort=3\nUSBPort=1005\n", {3});
    auto* ports = Control<QComboBox>(dialog.get(), kIdConfigPortList);

    // One list serves both types and is refilled on each switch. The type setting changes with the
    // click, while each type's port comes from its own key: 1005 gives USB5, and 3 gives COM3 on
    // the way back.
    Control<QRadioButton>(dialog.get(), kIdConfigUsb)->click();
    EXPECT_EQ(GetPortType(), 1);
    EXPECT_EQ(ports->count(), 16);
    EXPECT_EQ(ports->currentText(), "USB5");

    Control<QRadioButton>(dialog.get(), kIdConfigSerial)->click();
    EXPECT_EQ(GetPortType(), 0);
    EXPECT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->currentText(), "COM3");
}

TEST_F(ConfigDialogTest, ExitStoresAUsbChoiceButNotASerialOne)
{
    auto usb = Open("[Port]\nType=1\nUSBPort=1002\n");
    // Entry 4 is USB5, stored as 1001 + 4 = 1005.
    Control<QComboBox>(usb.get(), kIdConfigPortList)->setCurrentIndex(4);
    Control<QPushButton>(usb.get(), kIdConfigExit)->click();
    EXPECT_EQ(usb->result(), QDialog::Rejected);
    EXPECT_EQ(SettingsFileInt("Port", "USBPort"), 1005);

    // Rewrites the settings file, so the USB part above leaves nothing behind for this one. Entry
    // 1 is COM2, yet the file must keep 3 after leaving.
    auto serial = Open("[Port]\nType=0\nCOMPort=3\n", {1, 2});
    Control<QComboBox>(serial.get(), kIdConfigPortList)->setCurrentIndex(1);
    serial->reject();
    EXPECT_EQ(SettingsFileInt("Port", "COMPort"), 3);
    EXPECT_EQ(m_mainWindowRuns, 0);
}

TEST_F(ConfigDialogTest, NumberFieldWithoutAnIntegerIsRefusedAndKeepsItsSetting)
{
    auto dialog = Open("[Display]\nReservedTime=7\n[Save]\nMaxCount=50\n");
    EXPECT_EQ(Control<QLineEdit>(dialog.get(), kIdConfigReservedTime)->text(), "7");
    // The two fields are judged separately: the empty one brings one message and keeps 7, while
    // the valid 12 is still stored on the same closing.
    Control<QLineEdit>(dialog.get(), kIdConfigReservedTime)->setText("");
    Control<QLineEdit>(dialog.get(), kIdConfigMaxCount)->setText("12");

    dialog->reject();
    EXPECT_EQ(m_messages, std::vector<QString>{"请输入一个整数。"});
    EXPECT_EQ(SettingsFileInt("Display", "ReservedTime"), 7);
    EXPECT_EQ(SettingsFileInt("Save", "MaxCount"), 12);
}

// The save folder is kept as GBK: a folder GBK cannot name is refused with a message, not
// stored as a look-alike with "?" in it.
TEST_F(ConfigDialogTest, BrowsedSaveFolderIsTakenOnlyWhenGbkCanNameIt)
{
    auto dialog = Open("");
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case& c : {Case{"记录", true}, Case{"站点ø", false}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = m_dir.path() / c.name;
        std::filesystem::create_directory(folder);
        const std::string before = GetSavePath();
        m_messages.clear();

        ChooseFolderWhenAsked(QString::fromStdString(folder.string()));
        Control<QPushButton>(dialog.get(), kIdConfigBrowseSavePath)->click();

        const std::string expected = c.taken ? GbkFromUtf8(folder.string() + "/") : before;
        EXPECT_EQ(GetSavePath(), expected);
        EXPECT_EQ(Control<QLineEdit>(dialog.get(), kIdConfigSavePath)->text(), QStringFromGbk(expected));
        ASSERT_EQ(m_messages.size(), c.taken ? 0u : 1u);
        if (!c.taken) {
            EXPECT_TRUE(m_messages[0].contains(QString::fromStdString(folder.string())))
                << m_messages[0].toStdString();
        }
    }
}

TEST_F(ConfigDialogTest, CheckBoxesChangeSettingsAtOnceAndTheFileOnlyOnClosing)
{
    auto dialog = Open("[Display]\nDialog=2\nSound=1\nClear=1\n[Save]\nAutoSave=0\n");
    // The file holds 2, which leaves the box unticked, so the click below ticks it and makes the
    // setting 1.
    auto* dialogBox = Control<QCheckBox>(dialog.get(), kIdConfigDialog);
    EXPECT_FALSE(dialogBox->isChecked()); // ticked only for 1
    EXPECT_TRUE(Control<QCheckBox>(dialog.get(), kIdConfigSound)->isChecked());

    Control<QCheckBox>(dialog.get(), kIdConfigAutoSave)->click();
    Control<QCheckBox>(dialog.get(), kIdConfigClear)->click();
    dialogBox->click();
    EXPECT_EQ(GetAutoSave(), 1);
    EXPECT_EQ(GetClear(), 0);
    EXPECT_EQ(GetDialog(), 1);
    // The getters above already show the new values, but the file still holds the 0 it was opened
    // with until the dialog closes.
    EXPECT_EQ(SettingsFileInt("Save", "AutoSave"), 0);

    dialog->reject();
    EXPECT_EQ(SettingsFileInt("Save", "AutoSave"), 1);
    EXPECT_EQ(SettingsFileInt("Display", "Clear"), 0);
}

// A read-only "Vossa.ini" (even root may not replace it) keeps what it holds; both ways out
// of the dialog say that the change was not written, and the start goes on with it.
TEST_F(ConfigDialogTest, SettingsThatCannotBeWrittenAreToldOnStartAndOnExit)
{
    const QString told = QStringLiteral("无法写入设置文件 Vossa.ini，更改的设置在下次启动时不会保留。");
    auto dialog = Open("[Save]\nAutoSave=0\n");
    std::filesystem::permissions("Vossa.ini", std::filesystem::perms(0444));
    Control<QCheckBox>(dialog.get(), kIdConfigAutoSave)->click();
    m_mainWindowResult = QDialog::Accepted;
    dialog->accept();
    EXPECT_EQ(m_messages, std::vector<QString>{told});
    EXPECT_EQ(m_mainWindowRuns, 1) << "the station runs with the settings in memory";
    EXPECT_EQ(GetAutoSave(), 1);

    dialog->reject();
    EXPECT_EQ(m_messages, (std::vector<QString>{told, told}));
    EXPECT_EQ(SettingsFileInt("Save", "AutoSave"), 0);
}

TEST_F(ConfigDialogTest, DialogZeroRunsTheMainWindowFirst)
{
    m_mainWindowResult = QDialog::Rejected; // its exit command
    // The returned dialog is dropped at once; what initialisation returned stays in the fixture.
    Open("[Display]\nDialog=0\n");
    EXPECT_EQ(m_mainWindowRuns, 1);
    EXPECT_FALSE(m_initialised);

    m_mainWindowResult = QDialog::Accepted; // its configuration command
    auto dialog = Open("[Display]\nDialog=0\n[Port]\nType=1\nUSBPort=1004\n");
    // The count includes the run from the first Open.
    EXPECT_EQ(m_mainWindowRuns, 2);
    EXPECT_TRUE(m_initialised);
    EXPECT_EQ(Control<QComboBox>(dialog.get(), kIdConfigPortList)->currentText(), "USB4");
}

TEST_F(ConfigDialogTest, BackFromTheMainWindowShowsTheDialogWithItsSoundSwitch)
{
    auto dialog = Open("[Display]\nSound=1\n");
    m_mainWindowResult = QDialog::Accepted;
    // The dialog has to be hidden while the main window runs, and a sound change made there has to
    // reach the check box when the dialog returns, although the box was filled earlier.
    m_duringMainWindow = [&] {
        EXPECT_FALSE(dialog->isVisible());
        SetSound(0); // the main window's sound command
    };
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(Control<QCheckBox>(dialog.get(), kIdConfigSound)->isChecked());
}

// The dialog steps aside while the main window runs from its own modal run. The
// configuration command brings it back to that run; the main window's other ways out
// end it. An exit click queued while the main window runs ends a run left going.
TEST_F(ConfigDialogTest, MainWindowResultDecidesWhetherTheRunGoesOn)
{
    for (const int mainWindowResult : {QDialog::Accepted, QDialog::Rejected}) {
        SCOPED_TRACE(mainWindowResult);
        // Open does not reset the count, so each pass starts it again.
        m_mainWindowRuns = 0;
        auto dialog = Open("");
        m_mainWindowResult = mainWindowResult;
        bool shownAgain = false;
        m_duringMainWindow = [&] {
            // Queued, not run at once, so it fires only if an event loop goes on after the main
            // window returns. With the dialog as context, a shot that never fired is dropped when
            // the dialog is destroyed, before it could touch this pass's locals.
            QTimer::singleShot(0, dialog.get(), [&] {
                shownAgain = dialog->isVisible();
                Control<QPushButton>(dialog.get(), kIdConfigExit)->click();
            });
        };
        // Queued before Run, which blocks, so the start click comes from inside the modal run.
        QTimer::singleShot(0, dialog.get(), [&] { Control<QPushButton>(dialog.get(), kIdConfigStart)->click(); });

        const bool back = mainWindowResult == QDialog::Accepted;
        // With Accepted the run continues, the queued exit click finds the dialog visible and ends
        // it with Rejected. With Rejected from the main window the run itself ends with Accepted
        // and the dialog is not shown again.
        EXPECT_EQ(dialog->Run(), back ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_EQ(m_mainWindowRuns, 1);
        EXPECT_EQ(shownAgain, back);
    }
}

using BaudDialogTest = DialogTest;

TEST_F(BaudDialogTest, GetShowsOnlyTableRatesAndNamesPortFailures)
{
    CComBaudDlg dialog(kBaudReader);
    auto* current = Control<QLineEdit>(&dialog, kIdBaudCurrentRate);
    auto* get = Control<QPushButton>(&dialog, kIdBaudGet);
    EXPECT_FALSE(current->isEnabled());
    // Entry 2 is port 3, the number the reader must be asked for.
    Control<QComboBox>(&dialog, kIdBaudPortList)->setCurrentIndex(2);

    g_baud.getRate = 57600;
    get->click();
    EXPECT_EQ(current->text(), "57600");
    // 4800 is not a rate the dialog offers, so the field keeps the last one shown, without a
    // message.
    g_baud.getRate = 4800;
    get->click();
    EXPECT_EQ(current->text(), "57600");
    // Result 3 is a failure without a message of its own; 1 and 5 below each have one.
    g_baud.getResult = 3;
    get->click();
    EXPECT_TRUE(m_messages.empty());
    g_baud.getResult = 1;
    get->click();
    g_baud.getResult = 5;
    get->click();
    EXPECT_EQ(m_messages, (std::vector<QString>{"端口打开失败", "SAM_V串口不可用"}));
    // Parentheses make this five elements of value 3, one for each click on the get button. Braces
    // would make the two elements 5 and 3.
    EXPECT_EQ(g_baud.getPorts, (std::vector<int>(5, 3)));
}

TEST_F(BaudDialogTest, SetPassesTheCurrentRateAndClosesOnlyOnSuccess)
{
    CComBaudDlg dialog(kBaudReader);
    auto* set = Control<QPushButton>(&dialog, kIdBaudSet);

    // Without a get first, the current rate is passed as 0. The call still reaches the reader, and
    // its mismatch answer is what brings the message.
    g_baud.setResult = kSdtBaudMismatch; // "设置" before "获取": current rate 0
    set->click();
    EXPECT_EQ(m_messages.back(), "请先获取当前波特率");
    EXPECT_EQ(dialog.result(), 0);

    g_baud.getRate = 38400;
    Control<QPushButton>(&dialog, kIdBaudGet)->click();
    // Entry 4 is 9600; the untouched list stood at 115200 for the first call.
    Control<QComboBox>(&dialog, kIdBaudRateList)->setCurrentIndex(4);
    g_baud.setResult = kSdtSuccess;
    set->click();
    EXPECT_EQ(m_messages.back(), "设置串口波特率成功");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    using Call = std::array<unsigned, 3>;
    // Port 1 is the untouched port list's choice. The second call carries 38400, the rate fetched
    // in between, as the current rate.
    EXPECT_EQ(g_baud.setCalls, (std::vector<Call>{{1, 0, 115200}, {1, 38400, 9600}}));
}

} // namespace
