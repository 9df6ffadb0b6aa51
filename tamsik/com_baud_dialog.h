// The serial baud-rate dialog: reads the line speed of a reader on a serial port and sets
// a new one, through the reader library. It changes nothing in the settings.
#pragma once

#include "platform/sdtapi.h"
#include "tamsik/serial_choice.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;

// Control ids of the dialog template.
constexpr int kIdBaudPortList = 10002;
constexpr int kIdBaudCurrentRate = 1012;
constexpr int kIdBaudRateList = 1016;
constexpr int kIdBaudGet = 3;
constexpr int kIdBaudSet = 1;
constexpr int kIdBaudCancel = 2;

class CComBaudDlg : public QDialog {
    Q_OBJECT
public:
    explicit CComBaudDlg(const ReaderInterface& reader, QWidget* parent = nullptr);

    // The station's own serial driver: the port list offers these devices (the one at
    // `selected` chosen), "获取" finds the rate the reader answers at and "设置" sends it
    // the rate command. A rate set is kept in [Reader] Baud and in *options, so the
    // station follows the reader.
    void UseSerialDriver(const std::vector<SerialDeviceEntry>& entries, int selected, SerialReaderOptions* options);

private slots:
    void OnGetClicked();
    void OnSetClicked();

private:
    void BuildControls();

    // The reader's two baud-rate calls for the port list's position.
    std::function<int(int position, unsigned* rate)> m_getRate;
    std::function<int(int position, unsigned current, unsigned wanted)> m_setRate;
    QComboBox* m_cbPort = nullptr;
    QLineEdit* m_editCurrentRate = nullptr;
    QComboBox* m_cbRate = nullptr;
};
