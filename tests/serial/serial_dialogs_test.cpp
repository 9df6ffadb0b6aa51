// The configuration and baud-rate dialogs on the station's serial driver, against the
// frame simulator: the serial devices listed by name, the chosen one's module number (or
// what the driver found instead), the choice kept and handed to the driver by "开始验卡",
// and the reader's rate read and set through the rate command.
#include "serial_sim_fixture.h"

#include "tamsik/com_baud_dialog.h"
#include "tamsik/config_dialog.h"
#include "common/gate/dialog_units.h"
#include "platform/gbk.h"
#include "common/gate/msgbox.h"
#include "platform/profile.h"
#include "tamsik/serial_reader_table.h"
#include "common/record/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr const char* kSimModuleNumber = "05000100-20250101-00000001-12345678";

template <class T>
T* Control(const QWidget* dialog, int id)
{
    T* control = qobject_cast<T*>(FindControl(dialog, id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Waits for the label's text to become the expected one, answering the window's events.
bool LabelBecomes(QLabel* label, const QString& expected)
{
    return WaitFor([&] {
        QApplication::processEvents();
        return label->toolTip() == expected;
    });
}

const ReaderInterface kNoLibrary{};

class SerialDialogsTest : public SerialSimTest {
protected:
    void SetUp() override
    {
        Ini("");
        StartSimulator();
        // A reader on ttyFAKE0, a terminal nobody answers on as ttyFAKE1; the configured
        // device is the simulator's own link, which the patterns do not match.
        m_silent = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_silent, 0);
        ASSERT_EQ(grantpt(m_silent), 0);
        ASSERT_EQ(unlockpt(m_silent), 0);
        const std::filesystem::path dir = sim.dir().path();
        m_reader = (dir / "ttyFAKE0").string();
        m_silentDevice = (dir / "ttyFAKE1").string();
        std::filesystem::create_symlink(std::filesystem::read_symlink(kDefaultSimLink), m_reader);
        std::filesystem::create_symlink(ptsname(m_silent), m_silentDevice);
        m_options = Options();
        m_options.autoPatterns = {(dir / "ttyFAKE*").string()};
        SetMessageBoxHandler([this](const MessageBoxCall& box) {
            m_messages.push_back(box.text);
            return MsgAnswer::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler({});
        close(m_silent);
    }

    int m_silent = -1;
    std::string m_reader;
    std::string m_silentDevice;
    SerialReaderOptions m_options;
    std::vector<QString> m_messages;
};

TEST_F(SerialDialogsTest, ConfigurationListsTheDevicesAndShowsTheChosenOnesModuleNumber)
{
    LoadSettings();
    int runs = 0;
    int answered = 0;
    CConfigDlg dialog(kNoLibrary, [&] {
        ++runs;
        // The driver the worker reads with is on the device chosen.
        const ReaderInterface table = SerialReaderTable(nullptr);
        unsigned char samId[kSamIdSize] = {};
        answered = table.GetSAMID(1, samId, 0);
        EXPECT_EQ(Utf8FromGbk(table.StateText()), "");
        table.ClosePort(1);
        return int(QDialog::Rejected);
    });
    dialog.UseSerialDriver(m_options);
    ASSERT_TRUE(dialog.OnInitDialog());

    auto* ports = Control<QComboBox>(&dialog, kIdConfigPortList);
    auto* module = Control<QLabel>(&dialog, kIdConfigModuleNumber);
    QStringList entries;
    for (int i = 0; i < ports->count(); ++i)
        entries << ports->itemText(i);
    EXPECT_EQ(entries, (QStringList{"自动", QString::fromStdString(m_reader), QString::fromStdString(m_silentDevice),
                                    "reader-sim/tty"}));
    EXPECT_EQ(ports->currentIndex(), 3);
    EXPECT_FALSE(Control<QRadioButton>(&dialog, kIdConfigUsb)->isEnabled());
    EXPECT_TRUE(Control<QRadioButton>(&dialog, kIdConfigSerial)->isChecked());
    EXPECT_TRUE(LabelBecomes(module, QStringLiteral("模块号 ") + kSimModuleNumber));

    ports->setCurrentIndex(2);
    EXPECT_TRUE(LabelBecomes(module, QString::fromStdString("读卡器无应答（" + m_silentDevice + "）")));
    ports->setCurrentIndex(0);
    EXPECT_TRUE(LabelBecomes(module, QStringLiteral("模块号 %1（%2）").arg(kSimModuleNumber, QString::fromStdString(m_reader))));
    ports->setCurrentIndex(1);
    EXPECT_TRUE(LabelBecomes(module, QStringLiteral("模块号 ") + kSimModuleNumber));

    Control<QPushButton>(&dialog, kIdConfigStart)->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(answered, kSdtSuccess);
    char device[260] = {};
    GetPrivateProfileString("Reader", "Device", "", device, sizeof device, SettingsPath().c_str());
    EXPECT_EQ(device, m_reader);
    EXPECT_EQ(GetPortType(), 0);
}

TEST_F(SerialDialogsTest, BaudRateDialogReadsAndSetsTheReadersRate)
{
    LoadSettings();
    CComBaudDlg dialog(kNoLibrary);
    const std::vector<SerialDeviceEntry> entries = SerialDeviceEntries(m_options);
    dialog.UseSerialDriver(entries, SerialEntryIndex(entries, m_reader), &m_options);
    auto* current = Control<QLineEdit>(&dialog, kIdBaudCurrentRate);
    auto* set = Control<QPushButton>(&dialog, kIdBaudSet);
    EXPECT_EQ(Control<QComboBox>(&dialog, kIdBaudPortList)->currentText(), QString::fromStdString(m_reader));

    set->click(); // no present rate yet
    EXPECT_EQ(m_messages.back(), "请先获取当前波特率");
    Control<QPushButton>(&dialog, kIdBaudGet)->click();
    EXPECT_EQ(current->text(), "115200");
    Control<QComboBox>(&dialog, kIdBaudRateList)->setCurrentIndex(1);
    set->click();
    EXPECT_EQ(m_messages.back(), "设置串口波特率成功");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_options.baud, 57600u);
    EXPECT_EQ(GetPrivateProfileInt("Reader", "Baud", 0, SettingsPath().c_str()), 57600u);
    EXPECT_EQ(GetPrivateProfileInt("Reader", "Baud", 0, "reader-sim/reader.ini"), 57600u);

    // A device nobody answers on.
    CComBaudDlg silent(kNoLibrary);
    silent.UseSerialDriver(entries, SerialEntryIndex(entries, m_silentDevice), &m_options);
    Control<QPushButton>(&silent, kIdBaudGet)->click();
    EXPECT_EQ(m_messages.back(), "SAM_V串口不可用");
}

} // namespace
