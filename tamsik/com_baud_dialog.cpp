// The baud-rate dialog's controls (template 150) and its two buttons.
#include "tamsik/com_baud_dialog.h"

#include "tamsik/baud_rates.h"
#include "common/gate/dialog_units.h"
#include "common/gate/msgbox.h"
#include "tamsik/port_list.h"
#include "tamsik/serial_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the fixed-size dialog and routes its "获取" and "设置" buttons through two stored callbacks,
// m_getRate and m_setRate, which take a position in the port list. The constructor binds them to
// the reader interface, and UseSerialDriver rebinds them to a serial reader for the listed device.
// A successful get fills the disabled current-rate field, and set reads that same field back as
// the rate the reader is at now, so a get normally comes first.
constexpr int kWidthDu = 171;
constexpr int kHeightDu = 87;
const QString kCaption = QStringLiteral("Tamsik"); // the program's name on its message boxes

void ShowBaudMessage(QWidget* parent, const QString& text)
{
    ShowMessageBox(parent, text, kCaption, MsgIcon::Warning, MsgButtons::Ok);
}

} // namespace

// Both callbacks hold `reader` by reference, so it must outlive the dialog.
CComBaudDlg::CComBaudDlg(const ReaderInterface& reader, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      // Position 0 of the list is COM1.
      m_getRate([&reader](int position, unsigned* rate) { return reader.GetCOMBaud(position + 1, rate); }),
      m_setRate([&reader](int position, unsigned current, unsigned wanted) {
          return reader.SetCOMBaud(position + 1, current, wanted);
      })
{
    setWindowTitle(QStringLiteral("设置串口速率"));
    // The font comes before BuildControls, which scales every position and size from it.
    setFont(QFont(QStringLiteral("宋体"), 10));
    BuildControls();
}

void CComBaudDlg::BuildControls()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    setFixedSize(DialogSizeToPixels(kWidthDu, kHeightDu, units));
    const auto label = [&](const QString& text, int x, int y, int cx) {
        (new QLabel(text, this))->setGeometry(DialogRectToPixels(x, y, cx, 10, units));
    };

    label(QStringLiteral("串口号："), 10, 10, 54);
    m_cbPort = new QComboBox(this);
    PlaceControl(m_cbPort, kIdBaudPortList, 66, 8, 90, 14, units);
    for (int n = 1; n <= kPortListSize; ++n)
        m_cbPort->addItem(QStringLiteral("COM%1").arg(n));
    m_cbPort->setCurrentIndex(0);

    label(QStringLiteral("当前波特率："), 10, 28, 54);
    m_editCurrentRate = new QLineEdit(this);
    PlaceControl(m_editCurrentRate, kIdBaudCurrentRate, 66, 26, 90, 13, units);
    m_editCurrentRate->setEnabled(false);

    label(QStringLiteral("设置波特率："), 10, 46, 54);
    m_cbRate = new QComboBox(this);
    PlaceControl(m_cbRate, kIdBaudRateList, 66, 44, 90, 14, units);
    for (unsigned rate : kBaudRates)
        m_cbRate->addItem(QString::number(rate));
    m_cbRate->setCurrentIndex(0);

    auto* get = new QPushButton(QStringLiteral("获取"), this);
    PlaceControl(get, kIdBaudGet, 10, 66, 44, 14, units);
    auto* set = new QPushButton(QStringLiteral("设置"), this);
    PlaceControl(set, kIdBaudSet, 63, 66, 44, 14, units);
    set->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    PlaceControl(cancel, kIdBaudCancel, 116, 66, 44, 14, units);

    connect(get, &QPushButton::clicked, this, &CComBaudDlg::OnGetClicked);
    connect(set, &QPushButton::clicked, this, &CComBaudDlg::OnSetClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CComBaudDlg::UseSerialDriver(const std::vector<SerialDeviceEntry>& entries, int selected,
                                  SerialReaderOptions* options)
{
    m_cbPort->clear();
    for (const SerialDeviceEntry& entry : entries)
        m_cbPort->addItem(entry.text);
    m_cbPort->setCurrentIndex(selected);
    // The entries are copied, but the options are reached through the pointer, so *options must
    // outlive the callbacks. Each call starts from their present values; a position outside the
    // list, such as -1 for no choice, keeps the device they already name.
    const auto readerAt = [entries, options](int position) {
        SerialReaderOptions at = *options;
        if (position >= 0 && size_t(position) < entries.size())
            at.device = entries[size_t(position)].device;
        return SerialReader(at);
    };
    m_getRate = [readerAt](int position, unsigned* rate) { return readerAt(position).CurrentRate(*rate); };
    m_setRate = [readerAt, options](int position, unsigned current, unsigned wanted) {
        const int result = readerAt(position).SetRate(current, wanted);
        // The new rate is kept only after a success. The next call copies *options again and so
        // starts from that rate.
        if (result == kSdtSuccess) {
            options->baud = wanted;
            SaveSerialBaud(wanted);
        }
        return result;
    };
}

void CComBaudDlg::OnGetClicked()
{
    unsigned int rate = 0;
    const int result = m_getRate(m_cbPort->currentIndex(), &rate);
    if (result == kSdtSuccess) {
        // A rate outside the table leaves the field as it was, and no message is shown.
        if (IsTableRate(rate))
            m_editCurrentRate->setText(QString::number(rate));
        return;
    }
    const QString message = GetBaudMessage(result);
    if (!message.isEmpty())
        ShowBaudMessage(this, message);
}

void CComBaudDlg::OnSetClicked()
{
    // A field still empty gives 0, which is passed on as the current rate.
    const unsigned current = ParseCurrentRate(m_editCurrentRate->text().toStdString());
    // BuildControls fills the list from kBaudRates in order, so the position is also the table
    // index: position 1 is 57600. Sorting or extending the list alone would send the wrong rate.
    const unsigned wanted = kBaudRates[size_t(m_cbRate->currentIndex())];
    const int result = m_setRate(m_cbPort->currentIndex(), current, wanted);
    // The result is told before the dialog closes; after a failure it stays open for another try.
    ShowBaudMessage(this, SetBaudMessage(result));
    if (result == kSdtSuccess)
        accept();
}
