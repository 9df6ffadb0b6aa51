// The manager window: its controls from the template, the add, find and delete handlers,
// the reason box with its custom reason, and the list double-click into the latest read.
#include "blacklist/blacklist_dialog.h"

#include "blacklist/alert_console_dialog.h"
#include "blacklist/archived_read.h"
#include "common/files/blacklist_file.h"
#include "common/gate/card_detail_dialog.h"
#include "common/gate/dialog_units.h"
#include "platform/gbk.h"
#include "common/gate/gbk_limit_validator.h"
#include "common/gate/half_width_delegate.h"
#include "blacklist/history_dialog.h"
#include "common/files/id_check.h"
#include "blacklist/manager_blacklist.h"
#include "common/gate/msgbox.h"
#include "assets/resources.h"
#include "common/record/settings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
constexpr int kWidthDu = 370;
constexpr int kHeightDu = 267;
constexpr int kNumberMaxChars = 18;
constexpr int kReasonMaxBytes = 20;
constexpr int kIdStatic = -1;
}

CBlackListDlg::CBlackListDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_blacklist(ManagerBlacklist::ForStationFolder())
{
    setWindowTitle(QStringLiteral("黑名单"));
    setWindowIcon(ResourceIcon(kIconApp));
    setFont(QFont(QStringLiteral("宋体"), 12));
    m_blacklist->SetBusyHandler([this](bool busy) { setBusy(busy); });
    buildControls();
    loadLists();
    // The settings give the save folder for the double-click and the detail window's
    // background picture.
    LoadSettings();
}

CBlackListDlg::~CBlackListDlg() = default;

void CBlackListDlg::buildControls()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    setFixedSize(DialogSizeToPixels(kWidthDu, kHeightDu, units));

    // The frame first, so the controls it surrounds lie above it.
    auto* frame = new QGroupBox(QStringLiteral("操作"), this);
    PlaceControl(frame, kIdStatic, 251, 2, 112, 261, units);
    auto* numberLabel = new QLabel(QStringLiteral("身份证号码:"), this);
    numberLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(numberLabel, kIdStatic, 262, 14, 43, 14, units);
    auto* reasonLabel = new QLabel(QStringLiteral("备注:"), this);
    reasonLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(reasonLabel, kIdStatic, 262, 47, 22, 14, units);

    // Created in tab order: list, number, reason, custom reason, add, find, delete, exit.
    m_listEntries = new QListWidget(this);
    m_listEntries->setSortingEnabled(true);
    m_listEntries->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_listEntries->setItemDelegate(new HalfWidthDelegate(m_listEntries));
    PlaceControl(m_listEntries, kIdBlacklistList, 3, 2, 239, 261, units);

    m_editNumber = new QLineEdit(this);
    m_editNumber->setMaxLength(kNumberMaxChars);
    m_editNumber->setValidator(new GbkLimitValidator(kNumberMaxChars, m_editNumber));
    PlaceControl(m_editNumber, kIdBlacklistNumber, 261, 28, 96, 14, units);

    // The template's height of 66 covers the dropped-down list; closed, the box is one
    // line as high as the edit boxes.
    m_comboReason = new QComboBox(this);
    m_comboReason->setEditable(true);
    m_comboReason->setInsertPolicy(QComboBox::NoInsert);
    m_comboReason->setValidator(new GbkLimitValidator(kReasonMaxBytes, m_comboReason));
    PlaceControl(m_comboReason, kIdBlacklistReason, 288, 47, 68, 14, units);

    m_editCustomReason = new QLineEdit(this);
    m_editCustomReason->setMaxLength(kReasonMaxBytes);
    m_editCustomReason->setValidator(new GbkLimitValidator(kReasonMaxBytes, m_editCustomReason));
    PlaceControl(m_editCustomReason, kIdBlacklistCustomReason, 261, 64, 96, 14, units);
    m_editCustomReason->hide();

    const auto addButton = [&](const QString& text, int id, int y) {
        auto* button = new QPushButton(text, this);
        PlaceControl(button, id, 273, y, 74, 20, units);
        return button;
    };
    m_btnAdd = addButton(QStringLiteral("添加"), kIdBlacklistAdd, 115);
    m_btnAdd->setDefault(true);
    m_btnFind = addButton(QStringLiteral("查询"), kIdBlacklistFind, 149);
    m_btnDelete = addButton(QStringLiteral("删除"), kIdBlacklistDelete, 183);
    QPushButton* exit = addButton(QStringLiteral("退出"), kIdBlacklistExit, 217);
    // Between the reason and 添加: the history of the number in the box, from the store.
    if (m_blacklist->HasHistory()) {
        m_btnHistory = addButton(QStringLiteral("历史记录"), kIdBlacklistHistory, 88);
        connect(m_btnHistory, &QPushButton::clicked, this, &CBlackListDlg::onHistoryClicked);
    }
    // Below 退出: the console of every desk's hits, a window of its own.
    if (m_blacklist->Store()) {
        m_btnAlerts = addButton(QStringLiteral("实时告警"), kIdBlacklistAlerts, 241);
        connect(m_btnAlerts, &QPushButton::clicked, this, &CBlackListDlg::onAlertsClicked);
    }

    m_listEntries->setFocus();

    connect(m_btnAdd, &QPushButton::clicked, this, &CBlackListDlg::onAddClicked);
    connect(m_btnFind, &QPushButton::clicked, this, &CBlackListDlg::onFindClicked);
    connect(m_btnDelete, &QPushButton::clicked, this, &CBlackListDlg::onDeleteClicked);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_listEntries, &QListWidget::itemDoubleClicked, this, &CBlackListDlg::onListDoubleClicked);
    connect(m_comboReason, &QComboBox::currentTextChanged, this, &CBlackListDlg::onReasonChanged);
}

void CBlackListDlg::loadLists()
{
    for (const std::string& reason : LoadBlacklistReasons())
        m_comboReason->addItem(QStringFromGbk(reason));
    m_comboReason->setCurrentIndex(0);
    onReasonChanged();
    m_blacklist->LoadEntries([this](const std::vector<std::string>& entries) {
        m_listEntries->clear();
        for (const std::string& entry : entries)
            m_listEntries->addItem(QStringFromGbk(entry));
    });
}

void CBlackListDlg::setBusy(bool busy)
{
    m_btnFind->setText(busy ? QStringLiteral("取消") : QStringLiteral("查询"));
    m_btnAdd->setEnabled(!busy);
    m_btnDelete->setEnabled(!busy);
    if (m_btnHistory)
        m_btnHistory->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CBlackListDlg::inform(const QString& text)
{
    ShowMessageBox(this, text, QCoreApplication::applicationName(), MsgIcon::Information);
}

void CBlackListDlg::CheckIdNumber()
{
    const IdCheckResult check = ::CheckIdNumber(GbkFromQString(m_editNumber->text()));
    CopyGbk(m_szNumber, sizeof m_szNumber, check.number);
    if (!check.accepted())
        inform(QStringFromGbk(check.message));
}

// "自定义" is always the last reason; while it is chosen the custom box gives the text.
bool CBlackListDlg::customReasonChosen() const
{
    return m_comboReason->count() > 0 &&
           m_comboReason->currentText() == m_comboReason->itemText(m_comboReason->count() - 1);
}

// The chosen item's text, or what the operator typed into the reason box over it.
std::string CBlackListDlg::chosenReason() const
{
    const QString text = customReasonChosen() ? m_editCustomReason->text() : m_comboReason->currentText();
    return GbkFromQString(text);
}

void CBlackListDlg::onReasonChanged() { m_editCustomReason->setVisible(customReasonChosen()); }

// The row whose text begins with the number (letters in either case), searched from the
// second row on and round to the first; -1 when there is none.
int CBlackListDlg::findEntryRow(const QString& number) const
{
    const int count = m_listEntries->count();
    for (int i = 1; i <= count; ++i) {
        const int row = i % count;
        if (m_listEntries->item(row)->text().startsWith(number, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

void CBlackListDlg::onAddClicked()
{
    CheckIdNumber();
    if (std::string_view(m_szNumber).size() != kNumberMaxChars)
        return;
    m_blacklist->Add(m_szNumber, chosenReason(), [this](const BlacklistAddResult& added) { showAdded(added); });
}

void CBlackListDlg::showAdded(const BlacklistAddResult& added)
{
    if (added.status != BlacklistAddStatus::Added) {
        inform(QStringFromGbk(added.text));
        return;
    }
    auto* item = new QListWidgetItem(QStringFromGbk(added.text));
    m_listEntries->addItem(item);
    m_listEntries->setCurrentItem(item);
    m_listEntries->scrollToItem(item);
}

void CBlackListDlg::whenNumberListed(std::function<void()> then)
{
    CheckIdNumber();
    if (m_szNumber[0] == '\0')
        return;
    const QString number = QStringFromGbk(m_szNumber);
    m_blacklist->Find(m_szNumber, [this, number, then = std::move(then)](std::optional<bool> found) {
        if (!found)
            inform(QStringFromGbk(m_blacklist->FailureText()));
        else if (!*found)
            inform(QStringLiteral("没有找到") + number);
        else
            then();
    });
}

// While the store's work runs the button is 取消.
void CBlackListDlg::onFindClicked()
{
    if (m_blacklist->Busy()) {
        m_blacklist->Cancel();
        return;
    }
    whenNumberListed([this] {
        const int row = findEntryRow(QStringFromGbk(m_szNumber));
        if (row < 0)
            return;
        m_listEntries->setCurrentRow(row);
        m_listEntries->scrollToItem(m_listEntries->item(row));
    });
}

void CBlackListDlg::onDeleteClicked()
{
    whenNumberListed([this] {
        if (ShowMessageBox(this, QStringLiteral("确认删除该条记录?"), QCoreApplication::applicationName(),
                           MsgIcon::Information, MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        const QString number = QStringFromGbk(m_szNumber);
        m_blacklist->Delete(m_szNumber, [this, number](bool deleted) {
            if (!deleted) {
                inform(QStringFromGbk(m_blacklist->FailureText()));
                return;
            }
            const int row = findEntryRow(number);
            if (row >= 0)
                delete m_listEntries->takeItem(row);
        });
    });
}

// The console stays open beside the manager window until it is closed; a second click
// brings it forward.
void CBlackListDlg::onAlertsClicked()
{
    if (!m_alerts) {
        m_alerts = new CAlertConsoleDlg(this, *m_blacklist->Store());
        m_alerts->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_alerts->show();
    m_alerts->raise();
    m_alerts->activateWindow();
}

void CBlackListDlg::onHistoryClicked()
{
    CheckIdNumber();
    if (m_szNumber[0] == '\0')
        return;
    const QString number = QStringFromGbk(m_szNumber);
    m_blacklist->History(m_szNumber, [this, number](const std::optional<std::vector<BlacklistEvent>>& events) {
        if (!events)
            inform(QStringFromGbk(m_blacklist->FailureText()));
        else if (events->empty())
            inform(QStringLiteral("没有找到") + number);
        else
            showHistory(number, *events);
    });
}

// 恢复 in the history window lists the number again, as 添加 would.
void CBlackListDlg::showHistory(const QString& number, const std::vector<BlacklistEvent>& events)
{
    CBlackListHistoryDlg history(this, number, events);
    if (history.exec() != QDialog::Accepted)
        return;
    m_blacklist->Restore(GbkFromQString(number).c_str(),
                         [this](const BlacklistAddResult& added) { showAdded(added); });
}

void CBlackListDlg::onListDoubleClicked()
{
    const QListWidgetItem* item = m_listEntries->currentItem();
    if (!item)
        return;
    // The entry's number goes into the box, so a following find or delete acts on it.
    const std::string line = GbkFromQString(item->text());
    const std::string_view number(line.data(), GbkFitLength(line, kNumberMaxChars));
    CopyGbk(m_szNumber, sizeof m_szNumber, number);
    m_editNumber->setText(QStringFromGbk(m_szNumber));

    if (m_blacklist->Busy())
        return;
    m_blacklist->LatestRead(m_szNumber, [this](const ArchivedRead& read) { showLatestRead(read); });
}

void CBlackListDlg::showLatestRead(const ArchivedRead& read)
{
    switch (read.status) {
    case ArchivedRead::Status::Found: {
        CIDCardDlg detail(this);
        detail.m_record = read.record;
        detail.m_bBlacklisted = 1;
        detail.exec();
        break;
    }
    case ArchivedRead::Status::NotFound:
        ShowMessageBox(this, QStringLiteral("无法获得此人的更多信息"), QStringLiteral("Error"));
        break;
    case ArchivedRead::Status::Unreachable:
        inform(QStringFromGbk(m_blacklist->FailureText()));
        break;
    case ArchivedRead::Status::PathTooLong:
        break;
    }
}
