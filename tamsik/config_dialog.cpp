// The configuration dialog's controls (template 140), its handlers, and the run of the
// main window from it.
#include "tamsik/config_dialog.h"

#include "common/gate/card_detail_geometry.h"
#include "assets/resources.h"
#include "tamsik/com_baud_dialog.h"
#include "common/gate/dialog_units.h"
#include "platform/gbk.h"
#include "tamsik/help_file.h"
#include "common/gate/msgbox.h"
#include "common/gate/qt_translations.h"
#include "tamsik/serial_reader_table.h"
#include "tamsik/serial_settings.h"
#include "common/record/settings.h"
#include "tamsik/settings_save.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QAbstractItemView>
#include <QScreen>
#include <QSignalBlocker>
#include <optional>

namespace {

// Shows the station's settings, writes them back and runs the main window with this dialog hidden.
// The port list works in two ways: with m_serial empty it offers numbered USB or serial ports, and
// with m_serial set it offers devices by name while a thread asks for the chosen one's module
// number. That thread uses the reader's line, so the main window and the baud-rate dialog are
// started only after FinishModuleQuery has joined it. Both closing paths take the number fields
// and save the settings first.
constexpr int kWidthDu = 308;
constexpr int kHeightDu = 195;

// The number fields hold digits only; an empty or oversized field holds no integer.
std::optional<int> ParseIntegerField(const QString& text)
{
    // toInt also fails on overflow: "2147483648" gives no value, while "007" gives 7. The fields'
    // validator limits the characters but not the length, so this check is still needed.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A chosen path as the settings hold it (GBK). A file name may hold characters GBK
// cannot; such a path is refused with a message rather than kept as another path.
std::optional<std::string> SettingsPathOf(QWidget* owner, const QString& path)
{
    std::optional<std::string> gbk = GbkFromUtf8Exact(path.toStdString());
    if (!gbk)
        ShowMessageBox(owner, QStringLiteral("路径“%1”中有无法保存的字符，请另选一个。").arg(path),
                       owner->windowTitle(), MsgIcon::Warning);
    return gbk;
}

} // namespace

// `reader` is kept as a reference for the baud-rate dialog and must outlive this one. The two
// numbers are read from the settings in the initializer list because BuildControls already puts
// them into their fields.
CConfigDlg::CConfigDlg(const ReaderInterface& reader, MainWindowRunner runMainWindow, SerialProbe probeSerial,
                       QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_reader(reader),
      m_runMainWindow(std::move(runMainWindow)),
      m_probeSerial(std::move(probeSerial)),
      m_nReservedTime(GetReservedTime()),
      m_nMaxCount(GetMaxCount())
{
    setWindowTitle(QStringLiteral("居民身份证阅读器配置"));
    setWindowIcon(ResourceIcon(kIconApp));
    // Control positions are scaled from this font, so it has to be set before BuildControls runs.
    setFont(QFont(QStringLiteral("宋体"), 12));
    BuildControls();
}

void CConfigDlg::BuildControls()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    setFixedSize(DialogSizeToPixels(kWidthDu, kHeightDu, units));
    const auto at = [&](QWidget* control, int id, int x, int y, int cx, int cy) {
        PlaceControl(control, id, x, y, cx, cy, units);
    };
    const auto frame = [&](QWidget* control, int x, int y, int cx, int cy) {
        control->setGeometry(DialogRectToPixels(x, y, cx, cy, units));
    };
    // The validator is a child of its field and is deleted with it. The pattern also matches an
    // empty text, so an empty field can reach TakeNumberFields.
    const auto numberField = [&](int id, int x, int y, int value) {
        auto* field = new QLineEdit(QString::number(value), this);
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        at(field, id, x, y, 40, 13);
        return field;
    };

    auto* banner = new QLabel(this);
    banner->setPixmap(ResourceBitmap(kBitmapBanner));
    banner->setScaledContents(true);
    frame(banner, 0, 0, kWidthDu, 26);

    // Communication port.
    frame(new QGroupBox(QStringLiteral("通信端口"), this), 7, 30, 112, 58);
    m_rbUsb = new QRadioButton(QStringLiteral("USB"), this);
    at(m_rbUsb, kIdConfigUsb, 15, 43, 40, 10);
    m_rbSerial = new QRadioButton(QStringLiteral("串口"), this);
    at(m_rbSerial, kIdConfigSerial, 62, 43, 40, 10);
    auto* portType = new QButtonGroup(this);
    portType->addButton(m_rbUsb);
    portType->addButton(m_rbSerial);
    frame(new QLabel(QStringLiteral("端口号:"), this), 15, 64, 34, 10);
    m_cbPort = new QComboBox(this);
    at(m_cbPort, kIdConfigPortList, 52, 62, 60, 14);
    m_lblModule = new QLabel(this);
    m_lblModule->setFont(QFont(QStringLiteral("宋体"), 9));
    at(m_lblModule, kIdConfigModuleNumber, 9, 77, 108, 9);
    m_lblModule->hide();

    // Display.
    frame(new QGroupBox(QStringLiteral("显示"), this), 126, 30, 175, 58);
    m_chkSound = new QCheckBox(QStringLiteral("声效开关"), this);
    at(m_chkSound, kIdConfigSound, 134, 41, 60, 10);
    m_chkClear = new QCheckBox(QStringLiteral("定时清屏"), this);
    at(m_chkClear, kIdConfigClear, 206, 41, 60, 10);
    m_chkDialog = new QCheckBox(QStringLiteral("运行时启动配置对话框"), this);
    at(m_chkDialog, kIdConfigDialog, 134, 54, 130, 10);
    frame(new QLabel(QStringLiteral("验卡窗口隐藏间隔"), this), 134, 70, 72, 10);
    m_editReservedTime = numberField(kIdConfigReservedTime, 208, 68, m_nReservedTime);
    frame(new QLabel(QStringLiteral("秒"), this), 251, 70, 12, 10);

    // Saving.
    frame(new QGroupBox(QStringLiteral("保存"), this), 7, 92, 294, 70);
    frame(new QLabel(QStringLiteral("背景图片："), this), 15, 106, 44, 10);
    m_editBgBmp = new QLineEdit(this);
    m_editBgBmp->setReadOnly(true);
    at(m_editBgBmp, kIdConfigBgBmp, 60, 104, 214, 13);
    auto* browseBg = new QPushButton(QStringLiteral("..."), this);
    at(browseBg, kIdConfigBrowseBgBmp, 278, 104, 16, 13);
    m_chkAutoSave = new QCheckBox(QStringLiteral("自动保存"), this);
    at(m_chkAutoSave, kIdConfigAutoSave, 15, 124, 56, 10);
    frame(new QLabel(QStringLiteral("保存记录数最大值："), this), 120, 124, 80, 10);
    m_editMaxCount = numberField(kIdConfigMaxCount, 202, 122, m_nMaxCount);
    frame(new QLabel(QStringLiteral("路径："), this), 15, 143, 28, 10);
    m_editSavePath = new QLineEdit(this);
    m_editSavePath->setReadOnly(true);
    at(m_editSavePath, kIdConfigSavePath, 60, 141, 214, 13);
    auto* browseSave = new QPushButton(QStringLiteral("..."), this);
    at(browseSave, kIdConfigBrowseSavePath, 278, 141, 16, 13);

    // Closing buttons.
    auto* start = new QPushButton(QStringLiteral("开始验卡"), this);
    at(start, kIdConfigStart, 22, 172, 56, 16);
    start->setDefault(true);
    auto* baud = new QPushButton(QStringLiteral("串口配置"), this);
    at(baud, kIdConfigBaud, 92, 172, 56, 16);
    auto* help = new QPushButton(QStringLiteral("帮助"), this);
    at(help, kIdConfigHelp, 162, 172, 56, 16);
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    at(exit, kIdConfigExit, 232, 172, 56, 16);

    connect(m_rbUsb, &QRadioButton::clicked, this, &CConfigDlg::OnPortTypeClicked);
    // Only the serial driver's list reacts to a new choice at once; with numbered ports the choice
    // is read when the dialog closes.
    connect(m_cbPort, &QComboBox::currentIndexChanged, this, [this] {
        if (m_serial)
            RefreshModuleNumber();
    });
    connect(m_rbSerial, &QRadioButton::clicked, this, &CConfigDlg::OnPortTypeClicked);
    // `clicked` is emitted for the operator's clicks but not for setChecked, so filling the boxes
    // from the settings does not write the settings again.
    const auto bindSetting = [this](QCheckBox* box, void (*set)(int)) {
        connect(box, &QCheckBox::clicked, this, [set](bool checked) { set(checked ? 1 : 0); });
    };
    bindSetting(m_chkDialog, SetDialog);
    bindSetting(m_chkSound, SetSound);
    bindSetting(m_chkAutoSave, SetAutoSave);
    bindSetting(m_chkClear, SetClear);
    connect(browseBg, &QPushButton::clicked, this, &CConfigDlg::OnBrowseBackground);
    connect(browseSave, &QPushButton::clicked, this, &CConfigDlg::OnBrowseSavePath);
    connect(start, &QPushButton::clicked, this, &CConfigDlg::accept);
    connect(baud, &QPushButton::clicked, this, &CConfigDlg::OnBaudClicked);
    connect(help, &QPushButton::clicked, this, [] { OpenHelpFile(); });
    connect(exit, &QPushButton::clicked, this, &CConfigDlg::reject);
}

bool CConfigDlg::OnInitDialog()
{
    // When the operator comes back from this first run, the controls are filled below and so show
    // whatever the main window has changed.
    if (GetDialog() == 0 && !RunMainWindowAndReturn())
        return false;
    m_chkDialog->setChecked(GetDialog() == 1);
    m_chkSound->setChecked(GetSound() == 1);
    m_chkClear->setChecked(GetClear() == 1);
    m_chkAutoSave->setChecked(GetAutoSave() == 1);
    m_editBgBmp->setText(QStringFromGbk(GetBgBmp()));
    m_editSavePath->setText(QStringFromGbk(GetSavePath()));
    // The list follows the stored port type, not the radio buttons, so it can be filled before
    // they are checked.
    FillPortList(true);
    (GetPortType() == 1 ? m_rbUsb : m_rbSerial)->setChecked(true);
    return true;
}

int CConfigDlg::Run()
{
    // The program ends here without this dialog having been shown.
    if (!OnInitDialog())
        return QDialog::Accepted;
    CentreOnScreen();
    // Hiding the dialog for the main window also ends its exec(); when the operator has
    // come back the dialog is shown again and runs on.
    int result = exec();
    // After a return from the main window, accept() has called show(), so the dialog is visible
    // and exec() starts again. After QDialog::accept or QDialog::reject it is hidden, and the
    // result stands.
    while (isVisible())
        result = exec();
    return result;
}

CConfigDlg::~CConfigDlg()
{
    // Destroying a std::thread that is still joinable terminates the program, and the thread also
    // uses `this` to post its answer. Joining here settles both before the members go.
    FinishModuleQuery();
}

void CConfigDlg::UseSerialDriver(const SerialReaderOptions& options)
{
    m_serial = options;
    // The serial driver speaks to a serial line only.
    SetPortType(0);
    m_rbUsb->setEnabled(false);
    m_lblModule->show();
}

void CConfigDlg::FillPortList(bool selectFirstOutOfRange)
{
    if (m_serial) {
        FillSerialDeviceList();
        return;
    }
    const PortList list = GetPortType() == 1 ? UsbPortList(GetPortNumber(), selectFirstOutOfRange)
                                             : SerialPortList(GetPortNumber(), m_probeSerial);
    m_cbPort->clear();
    m_cbPort->addItems(list.entries);
    m_cbPort->setCurrentIndex(list.selected);
}

void CConfigDlg::FillSerialDeviceList()
{
    m_serialEntries = SerialDeviceEntries(*m_serial);
    {
        // Clearing and refilling the list would emit currentIndexChanged and ask for module
        // numbers of passing choices. The signals are held back, and one refresh follows once the
        // choice is settled.
        const QSignalBlocker quiet(m_cbPort);
        m_cbPort->clear();
        for (const SerialDeviceEntry& entry : m_serialEntries)
            m_cbPort->addItem(entry.text);
        m_cbPort->setCurrentIndex(SerialEntryIndex(m_serialEntries, m_serial->device));
    }
    // The popup is widened to its longest entry, since device texts can be wider than the box
    // itself.
    m_cbPort->view()->setMinimumWidth(m_cbPort->view()->sizeHintForColumn(0) + 8);
    RefreshModuleNumber();
}

SerialReaderOptions CConfigDlg::ChosenSerialOptions() const
{
    SerialReaderOptions options = *m_serial;
    const int index = m_cbPort->currentIndex();
    // With nothing chosen the index is -1, and the device already held in m_serial stays.
    if (index >= 0 && size_t(index) < m_serialEntries.size())
        options.device = m_serialEntries[size_t(index)].device;
    return options;
}

void CConfigDlg::RefreshModuleNumber()
{
    // The flag is set before the attempt to start, so a choice made during a running query is
    // remembered even though StartModuleQuery returns at once.
    m_moduleWanted = true;
    m_lblModule->setText(QStringLiteral("正在查询模块号..."));
    m_lblModule->setToolTip({});
    StartModuleQuery();
}

void CConfigDlg::StartModuleQuery()
{
    // A thread stays joinable after its function has ended, until it is joined. A new question
    // therefore also waits for the posted answer to be handled.
    if (m_moduleQuery.joinable())
        return; // its answer starts the next question
    m_moduleWanted = false;
    // The options are captured by value on the dialog's thread, because the worker may not read
    // the port list, and m_serial can change while it runs.
    m_moduleQuery = std::thread([this, options = ChosenSerialOptions()] {
        const QString line = ModuleNumberLine(options);
        // The queued call runs OnModuleAnswered on the dialog's thread, where the label may be
        // touched.
        QMetaObject::invokeMethod(this, [this, line] { OnModuleAnswered(line); }, Qt::QueuedConnection);
    });
}

void CConfigDlg::OnModuleAnswered(const QString& line)
{
    // FinishModuleQuery may already have joined the thread before this queued answer is delivered;
    // joining twice would throw.
    if (m_moduleQuery.joinable())
        m_moduleQuery.join();
    // The answer belongs to an earlier choice and is dropped. If the operator picks B and then C
    // while A is being asked, A's answer starts one query for C, and B is never asked.
    if (m_moduleWanted) {
        StartModuleQuery();
        return;
    }
    const QFontMetrics metrics(m_lblModule->font());
    // The middle is cut out when the line is too wide for the label, and the tooltip holds the
    // full text.
    m_lblModule->setText(metrics.elidedText(line, Qt::ElideMiddle, m_lblModule->width()));
    m_lblModule->setToolTip(line);
}

void CConfigDlg::FinishModuleQuery()
{
    // This blocks the dialog's thread until the query returns. An answer already posted still
    // reaches OnModuleAnswered later.
    if (m_moduleQuery.joinable())
        m_moduleQuery.join();
}

void CConfigDlg::OnPortTypeClicked()
{
    // The type has to be stored first, because FillPortList reads it back from the settings.
    SetPortType(m_rbUsb->isChecked() ? 1 : 0);
    FillPortList(false);
}

void CConfigDlg::TakeNumberFields()
{
    // A good number goes to both the member and the setting. A bad one changes neither: with 10
    // held and the field empty, the operator gets the message, the field shows 10 again, and the
    // caller carries on.
    const auto take = [this](QLineEdit* field, int& value, void (*set)(int)) {
        if (const std::optional<int> parsed = ParseIntegerField(field->text())) {
            value = *parsed;
            set(value);
            return;
        }
        ShowMessageBox(this, QStringLiteral("请输入一个整数。"), windowTitle(), MsgIcon::Warning);
        field->setText(QString::number(value));
    };
    take(m_editReservedTime, m_nReservedTime, SetReservedTime);
    take(m_editMaxCount, m_nMaxCount, SetMaxCount);
}

void CConfigDlg::accept()
{
    TakeNumberFields();
    if (m_serial) {
        // Without a chosen entry, the device held so far stays and nothing is saved for it.
        if (m_cbPort->currentIndex() >= 0) {
            m_serial->device = ChosenSerialOptions().device;
            SaveSerialDevice(m_serial->device);
        }
    } else {
        const bool usb = GetPortType() == 1;
        // Port 1 is stored first as the fallback, since PortIndexOfEntry may give 0 for the
        // entry's text, and 0 is not stored.
        SetPortNumber(1);
        if (const int n = PortIndexOfEntry(m_cbPort->currentText(), usb))
            SetPortNumber(n);
    }
    SaveSettingsOrTell(this); // the main window runs with the settings either way
    // Any result other than a return to this dialog closes it for good, which ends the loop in
    // Run().
    if (!RunMainWindowAndReturn()) {
        QDialog::accept();
        return;
    }
    m_chkSound->setChecked(GetSound() == 1); // the main window may have switched the sound
    // Being visible again is what makes Run() call exec() once more.
    show();
}

void CConfigDlg::reject()
{
    TakeNumberFields();
    // Position 0 of the USB list is port 1. With the serial type, the stored port number is left
    // alone on this path.
    if (GetPortType() == 1 && m_cbPort->currentIndex() >= 0)
        SetPortNumber(m_cbPort->currentIndex() + 1);
    SaveSettingsOrTell(this); // told; the program ends either way
    QDialog::reject();
}

// Runs the main window with this dialog hidden; true when the operator came back here.
bool CConfigDlg::RunMainWindowAndReturn()
{
    // The dialog is hidden first so that only the main window is on screen. OnInitDialog also
    // comes through here before the dialog was ever shown, where hiding changes nothing visible.
    hide();
    if (m_serial) {
        FinishModuleQuery(); // the reader's line is the worker's now
        // The driver gets the options as they stand now, so the chosen device and any newly set
        // rate must be in m_serial before this call.
        ConfigureSerialReader(*m_serial);
    }
    return m_runMainWindow() == QDialog::Accepted;
}

void CConfigDlg::OnBrowseBackground()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("BMP Files (*.bmp)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    ShowFileDetailsInChinese(dialog);
    // A cancelled choice leaves both the setting and the field as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::optional<std::string> path = SettingsPathOf(this, dialog.selectedFiles().first());
    if (!path)
        return;
    SetBgBmp(path->c_str());
    // The field is filled from the stored setting rather than from the chosen text, so it shows
    // what is really kept.
    m_editBgBmp->setText(QStringFromGbk(GetBgBmp()));
}

void CConfigDlg::OnBrowseSavePath()
{
    QFileDialog dialog(this, QStringLiteral("请选择保存记录的文件夹"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    ShowFileDetailsInChinese(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().constFirst();
    const std::optional<std::string> folder = SettingsPathOf(this, chosen);
    if (!folder)
        return;
    // The setter can refuse a folder, in which case the field goes on showing the former one; it
    // is refreshed only after the path was taken.
    if (!SetSavePath(folder->c_str())) {
        ShowMessageBox(this, QStringLiteral("保存路径太长，请选择路径较短的文件夹。"), windowTitle(), MsgIcon::Warning);
        return;
    }
    m_editSavePath->setText(QStringFromGbk(GetSavePath()));
}

void CConfigDlg::OnBaudClicked()
{
    CComBaudDlg dialog(m_reader, this);
    if (m_serial) {
        // The query must be over before the baud-rate dialog talks to the reader on the same line.
        FinishModuleQuery();
        // The dialog gets a pointer to the options inside m_serial, which outlive this local
        // dialog. A rate set there is therefore already in m_serial when the call returns.
        dialog.UseSerialDriver(m_serialEntries, m_cbPort->currentIndex(), &*m_serial);
    }
    dialog.exec();
    // The module number is asked again with the options as the dialog left them, including a new
    // rate.
    if (m_serial)
        RefreshModuleNumber();
}

void CConfigDlg::CentreOnScreen()
{
    // The size was fixed in BuildControls, so it is final even before the dialog is shown. Without
    // a screen, the position is left to the window system.
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        move(CenteredTopLeft(available, size(), available));
    }
}
