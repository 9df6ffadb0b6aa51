// The password gate window: its controls from the template, the mode radio pair, and
// the OK handling of the three modes.
#include "common/gate/password_gate_dialog.h"

#include "common/gate/dialog_units.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/gate/gbk_limit_validator.h"
#include "common/gate/msgbox.h"
#include "common/files/password_store.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

// Builds the gate window and runs it as a small state machine on m_nMode, which the radio buttons
// set and each OK click reads. Login ends the dialog once the password is right. VerifyOld leads
// instead to showNewPasswordLayout, which switches to EnterNew, where OK stores the new password
// and ends the dialog. A failed step shows a message and leaves the mode as it was, so the user
// can try again.
CPassWordDlg::CPassWordDlg(const PasswordGateTemplate& layout, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("登录"));
    // The template's 8-point "MS Shell Dlg", which a Chinese system draws in the Song face.
    setFont(QFont(QStringLiteral("宋体"), 8));
    // The font must be set by now, because buildControls derives its dialog units from it, and
    // with them the window size and the control places.
    buildControls(layout);
}

void CPassWordDlg::buildControls(const PasswordGateTemplate& layout)
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    setFixedSize(DialogSizeToPixels(kPasswordGateWidthDu, kPasswordGateHeightDu, units));
    const auto place = [&](QWidget* control, const TemplateControl& at) {
        PlaceControl(control, at.id, at.x, at.y, at.cx, at.cy, units);
    };

    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    m_btnOk->setDefault(true);
    place(m_btnOk, layout.ok);
    m_editPassword = makePasswordBox();
    place(m_editPassword, layout.password);
    m_editRepeat = makePasswordBox();
    place(m_editRepeat, layout.repeat);
    m_editRepeat->hide();
    m_labelPassword = new QLabel(QStringLiteral("密码:"), this);
    place(m_labelPassword, layout.passwordLabel);
    m_labelRepeat = new QLabel(QStringLiteral("再输一次:"), this);
    place(m_labelRepeat, layout.repeatLabel);
    m_labelRepeat->hide();

    m_radioMode = new QButtonGroup(this);
    const auto addRadio = [&](const QString& text, const TemplateControl& at) {
        auto* radio = new QRadioButton(text, this);
        radio->setFocusPolicy(Qt::ClickFocus); // no tab stop
        place(radio, at);
        // The template id doubles as the button's id in the group, so idClicked hands
        // onModeClicked a value it can compare with m_nLoginRadioId.
        m_radioMode->addButton(radio, at.id);
        return radio;
    };
    addRadio(QStringLiteral("登录"), layout.loginRadio)->setChecked(true);
    addRadio(QStringLiteral("更改密码"), layout.changeRadio);
    m_nLoginRadioId = layout.loginRadio.id;

    // Tab order OK, password, repeat; the focus starts on OK.
    setTabOrder(m_btnOk, m_editPassword);
    setTabOrder(m_editPassword, m_editRepeat);
    m_btnOk->setFocus();

    connect(m_btnOk, &QPushButton::clicked, this, &CPassWordDlg::onOkClicked);
    connect(m_radioMode, &QButtonGroup::idClicked, this, &CPassWordDlg::onModeClicked);
}

QLineEdit* CPassWordDlg::makePasswordBox()
{
    auto* box = new QLineEdit(this);
    box->setEchoMode(QLineEdit::Password);
    // This limit counts UTF-16 units, not bytes: five Chinese characters already fill the 10
    // bytes, which only the validator below notices.
    box->setMaxLength(int(kPasswordMaxBytes));
    // The box as parent owns the validator and is also the widget under which its hint appears.
    box->setValidator(new GbkLimitValidator(int(kPasswordMaxBytes), box));
    return box;
}

bool CPassWordDlg::VerifyPassword() const
{
    // The leading :: picks the password store's function; the plain name would find this member
    // instead.
    return ::VerifyPassword(GbkFromQString(m_editPassword->text()));
}

int CPassWordDlg::StorePassword() const
{
    return ::StorePassword(GbkFromQString(m_editPassword->text()), GbkFromQString(m_editRepeat->text()));
}

void CPassWordDlg::onModeClicked(int radioId)
{
    m_nMode = radioId == m_nLoginRadioId ? Login : VerifyOld;
}

void CPassWordDlg::onOkClicked()
{
    // From the first OK on, the mode can no longer be changed by hand.
    for (QAbstractButton* radio : m_radioMode->buttons())
        radio->setEnabled(false);

    switch (m_nMode) {
    case Login:
    case VerifyOld:
        if (!VerifyPassword())
            ShowMessageBox(this, QStringLiteral("密码错"), QString(), MsgIcon::Error);
        else if (m_nMode == Login)
            accept();
        else
            showNewPasswordLayout();
        break;
    case EnterNew:
        switch (StorePassword()) {
        case 1:
            accept();
            break;
        // Both entries stay in their boxes and the mode stays EnterNew, so either one can be
        // corrected before the next OK.
        case 2:
            ShowMessageBox(this, QStringLiteral("两次密码不同"), QString(), MsgIcon::Warning);
            break;
        default:
            ShowMessageBox(this, QStringLiteral("密码创建失败"), QString(), MsgIcon::Error);
            break;
        }
        break;
    }
}

void CPassWordDlg::showNewPasswordLayout()
{
    m_labelPassword->setText(QStringLiteral("新密码:"));
    // The box still holds the old password, which must not be left there as the first entry of the
    // new one.
    m_editPassword->clear();
    m_labelRepeat->show();
    m_editRepeat->show();
    m_nMode = EnterNew;
    m_editPassword->setFocus();
}
