// The reader station's first window: the reader's port, the display and save options,
// and "开始验卡", which runs the main window until the operator comes back or leaves.
#pragma once

#include "tamsik/port_list.h"
#include "platform/sdtapi.h"
#include "tamsik/serial_choice.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Control ids of the dialog template.
constexpr int kIdConfigUsb = 1016;
constexpr int kIdConfigSerial = 1018;
constexpr int kIdConfigPortList = 10002;
constexpr int kIdConfigSound = 1006;
constexpr int kIdConfigDialog = 1000;
constexpr int kIdConfigClear = 1007;
constexpr int kIdConfigReservedTime = 1014;
constexpr int kIdConfigBgBmp = 1012;
constexpr int kIdConfigBrowseBgBmp = 1013;
constexpr int kIdConfigAutoSave = 1019;
constexpr int kIdConfigSavePath = 1015;
constexpr int kIdConfigBrowseSavePath = 1017;
constexpr int kIdConfigMaxCount = 1020;
constexpr int kIdConfigStart = 1;
constexpr int kIdConfigBaud = 3;
constexpr int kIdConfigHelp = 9;
constexpr int kIdConfigExit = 2;
// The serial driver's module number line, below the port list (our own addition).
constexpr int kIdConfigModuleNumber = 1021;

// Runs the main window modally and returns its result: QDialog::Accepted sends the
// operator back here, anything else ends the program. The main window has stopped its
// read worker by the time it returns.
using MainWindowRunner = std::function<int()>;

class CConfigDlg : public QDialog {
    Q_OBJECT
public:
    CConfigDlg(const ReaderInterface& reader, MainWindowRunner runMainWindow,
               SerialProbe probeSerial = ProbeSerialPort, QWidget* parent = nullptr);
    ~CConfigDlg() override;

    // The station reads through its own serial driver: the port list offers the serial
    // devices by name with the module number of the one chosen below it, "开始验卡" keeps
    // the choice ([Reader] Device) and hands it to the driver, and "串口配置" sets the
    // rate of the reader on it. Call it before OnInitDialog.
    void UseSerialDriver(const SerialReaderOptions& options);

    // Fills the controls from the settings and returns true; with the Dialog setting at 0
    // it runs the main window first and returns false when the program is to end there.
    bool OnInitDialog();
    // OnInitDialog, then the dialog modally; the program ends when it returns.
    int Run();

public slots:
    // "开始验卡": saves, hides this dialog and runs the main window.
    void accept() override;
    // "退出", Escape or closing: saves and ends the program.
    void reject() override;

private slots:
    void OnPortTypeClicked();
    void OnBrowseBackground();
    void OnBrowseSavePath();
    void OnBaudClicked();

private:
    void BuildControls();
    void FillPortList(bool selectFirstOutOfRange);
    void FillSerialDeviceList();
    // The driver's options with the device chosen in the list.
    SerialReaderOptions ChosenSerialOptions() const;
    // The module number of the chosen device, asked on a thread of its own; one question
    // at a time, the last choice asked once the one under way is answered.
    void RefreshModuleNumber();
    void StartModuleQuery();
    void OnModuleAnswered(const QString& line);
    // Waits for the question under way, so the line is free.
    void FinishModuleQuery();
    void TakeNumberFields();
    bool RunMainWindowAndReturn();
    void CentreOnScreen();

    const ReaderInterface& m_reader;
    const MainWindowRunner m_runMainWindow;
    const SerialProbe m_probeSerial;

    QRadioButton* m_rbUsb = nullptr;
    QRadioButton* m_rbSerial = nullptr;
    QComboBox* m_cbPort = nullptr;
    QCheckBox* m_chkSound = nullptr;
    QCheckBox* m_chkDialog = nullptr;
    QCheckBox* m_chkClear = nullptr;
    QCheckBox* m_chkAutoSave = nullptr;
    QLineEdit* m_editReservedTime = nullptr;
    QLineEdit* m_editBgBmp = nullptr;
    QLineEdit* m_editSavePath = nullptr;
    QLineEdit* m_editMaxCount = nullptr;
    int m_nReservedTime = 0; // the number fields' values
    int m_nMaxCount = 0;

    std::optional<SerialReaderOptions> m_serial; // set when the serial driver reads
    std::vector<SerialDeviceEntry> m_serialEntries;
    QLabel* m_lblModule = nullptr;
    std::thread m_moduleQuery;
    bool m_moduleWanted = false;
};
