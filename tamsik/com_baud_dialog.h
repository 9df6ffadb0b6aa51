// The serial baud-rate dialog: reads the line speed of a reader on a serial port and sets
// a new one, through the reader library. It changes nothing in the settings.
#pragma once

#include "platform/sdtapi.h"

#include <QDialog>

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

private slots:
    void OnGetClicked();
    void OnSetClicked();

private:
    void BuildControls();
    int SelectedComNumber() const;

    const ReaderInterface& m_reader;
    QComboBox* m_cbPort = nullptr;
    QLineEdit* m_editCurrentRate = nullptr;
    QComboBox* m_cbRate = nullptr;
};
