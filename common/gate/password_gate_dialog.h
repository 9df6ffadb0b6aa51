// The password gate both companion programs show before their main window: log in with
// the password, or check the old one and take a new one twice. The password file is
// shared, so a change made in one program holds for the other.
#pragma once

#include "common/gate/password_gate_template.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

enum PasswordGateMode {
    Login = 1,     // OK checks the password and opens the program
    VerifyOld = 2, // OK checks the old password before a change
    EnterNew = 3,  // OK stores the new password typed twice and opens the program
};

class CPassWordDlg : public QDialog {
    Q_OBJECT
public:
    // exec() answers 1 after a right login or a stored change, 0 after cancel.
    explicit CPassWordDlg(const PasswordGateTemplate& layout, QWidget* parent = nullptr);

    // The password box against the password file.
    bool VerifyPassword() const;
    // 1 stored, 2 the two entries differ, 0 the file could not be created.
    int StorePassword() const;

    int mode() const { return m_nMode; }

private slots:
    void onOkClicked();
    void onModeClicked(int radioId);

private:
    void buildControls(const PasswordGateTemplate& layout);
    QLineEdit* makePasswordBox();
    void showNewPasswordLayout();

    QLineEdit* m_editPassword = nullptr;
    QLineEdit* m_editRepeat = nullptr;
    QLabel* m_labelPassword = nullptr;
    QLabel* m_labelRepeat = nullptr;
    QPushButton* m_btnOk = nullptr;
    QButtonGroup* m_radioMode = nullptr;
    int m_nLoginRadioId = 0;
    int m_nMode = Login;
};
