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
#include "common/files/same_person.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr int kWidthDu = 370;
constexpr int kHeightDu = 267;
constexpr int kNumberMaxChars = 18;
constexpr int kReasonMaxBytes = 20;
constexpr int kFurtherMaxChars = 3 * (kNumberMaxChars + 1); // three further numbers
constexpr int kIdStatic = -1;
// What follows a further number's line in the list: the person's first number.
const QString kSamePersonMark = QStringLiteral(" （同一人: ");
}

CBlackListDlg::CBlackListDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_blacklist(ManagerBlacklist::ForStationFolder())
{
    setWindowTitle(QStringLiteral("黑名单"));
    setWindowIcon(ResourceIcon(kIconApp));
    // The font must be set before buildControls, which derives the pixel size of the window and of
    // the controls from font().
    setFont(QFont(QStringLiteral("宋体"), 12));
    // Set before loadLists, whose first load may already start server work and report busy.
    // setBusy uses the find, add and delete buttons without a null check, so buildControls must
    // also have run by then.
    m_blacklist->SetBusyHandler([this](bool busy) { setBusy(busy); });
    buildControls();
    loadLists();
    // The settings give the save folder for the double-click and the detail window's
    // background picture.
    LoadSettings();
}

// Defined here because the header only forward-declares ManagerBlacklist, and the unique_ptr needs
// the complete type to delete it.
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
    // A row is as wide as the list, its text set narrower where it must: the reason at its
    // end shows whole without scrolling.
    m_listEntries->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listEntries->setResizeMode(QListView::Adjust);
    m_listEntries->setItemDelegate(new HalfWidthDelegate(m_listEntries, HalfWidthDelegate::RowWidth::View));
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

    // The same person's further numbers (a foreigner's card of 2017 beside the one of
    // 2023), each listed and warned on as the first.
    auto* furtherLabel = new QLabel(QStringLiteral("同一人其他号码:"), this);
    furtherLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(furtherLabel, kIdStatic, 262, 81, 90, 14, units);
    m_editFurther = new QLineEdit(this);
    m_editFurther->setMaxLength(kFurtherMaxChars);
    m_editFurther->setValidator(new GbkLimitValidator(kFurtherMaxChars, m_editFurther));
    m_editFurther->setPlaceholderText(QStringLiteral("可空，多个以空格分开"));
    PlaceControl(m_editFurther, kIdBlacklistFurther, 261, 95, 96, 14, units);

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
    // Under 退出, side by side, the store's own: the history of the number in the box, and
    // the console of every desk's hits (a window of its own).
    if (m_blacklist->HasHistory()) {
        m_btnHistory = new QPushButton(QStringLiteral("历史记录"), this);
        PlaceControl(m_btnHistory, kIdBlacklistHistory, 256, 240, 50, 20, units);
        connect(m_btnHistory, &QPushButton::clicked, this, &CBlackListDlg::onHistoryClicked);
    }
    if (m_blacklist->Store()) {
        m_btnAlerts = new QPushButton(QStringLiteral("实时告警"), this);
        PlaceControl(m_btnAlerts, kIdBlacklistAlerts, 308, 240, 50, 20, units);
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
        const auto links = SamePersonLinks();
        for (const std::string& entry : entries)
            m_listEntries->addItem(entryLine(entry, links));
    });
}

void CBlackListDlg::setBusy(bool busy)
{
    // The find button is left enabled, since it is the one that cancels while work runs.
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
    // The leading :: picks the free function; without it the name would resolve to this method.
    // Callers learn the outcome from m_szNumber, since nothing is returned.
    const IdCheckResult check = ::CheckIdNumber(GbkFromQString(m_editNumber->text()));
    CopyGbk(m_szNumber, sizeof m_szNumber, check.number);
    if (!check.accepted())
        inform(QStringFromGbk(check.message));
}

// "自定义" is always the last reason; while it is chosen the custom box gives the text.
bool CBlackListDlg::customReasonChosen() const
{
    // The count is tested because itemText(-1) of an empty box is an empty string, which would
    // equal the empty current text. The comparison is by text, so typing the last item's text by
    // hand counts as choosing it.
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
        // With three rows, i runs 1, 2, 3 and visits rows 1, 2, 0. An empty list never enters the
        // loop, so there is no division by zero.
        const int row = i % count;
        // Every text starts with an empty string, so callers must pass a number that is not empty;
        // whenNumberListed returns early for that reason.
        if (m_listEntries->item(row)->text().startsWith(number, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

QString CBlackListDlg::entryLine(const std::string& gbkLine, const std::vector<std::pair<std::string, std::string>>& links)
{
    const std::string_view number = EntryNumber(gbkLine);
    const auto link = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.first == number; });
    const QString line = QStringFromGbk(gbkLine);
    return link == links.end() ? line : line + kSamePersonMark + QStringFromGbk(link->second) + QStringLiteral("）");
}

std::optional<std::vector<std::string>> CBlackListDlg::typedFurtherNumbers()
{
    std::vector<std::string> further;
    for (const std::string& typed : SplitTypedNumbers(GbkFromQString(m_editFurther->text()))) {
        const IdCheckResult check = ::CheckIdNumber(typed);
        if (!check.accepted()) {
            inform(QStringFromGbk(typed) + QStringLiteral(": ") + QStringFromGbk(check.message));
            return std::nullopt;
        }
        if (check.number != m_szNumber && std::find(further.begin(), further.end(), check.number) == further.end())
            further.push_back(check.number);
    }
    return further;
}

void CBlackListDlg::onAddClicked()
{
    CheckIdNumber();
    if (m_szNumber[0] == '\0')
        return;
    const std::optional<std::vector<std::string>> further = typedFurtherNumbers();
    if (!further)
        return;
    std::vector<std::string> numbers{m_szNumber};
    numbers.insert(numbers.end(), further->begin(), further->end());
    addNumbers(std::move(numbers), 0, chosenReason());
}

// The first number must be new; a further one already listed stays as it is and is
// linked all the same.
void CBlackListDlg::addNumbers(std::vector<std::string> numbers, size_t next, std::string reason)
{
    if (next == numbers.size()) {
        const std::vector<std::string> further(numbers.begin() + 1, numbers.end());
        if (!LinkSamePerson(numbers.front(), further))
            inform(QStringFromGbk(m_blacklist->FailureText()));
        const auto links = SamePersonLinks();
        for (const std::string& number : further) {
            const int row = findEntryRow(QStringFromGbk(number) + " ");
            if (row < 0)
                continue;
            // The line as the file gives it, without a link shown before.
            QString line = m_listEntries->item(row)->text();
            line.truncate(line.indexOf(kSamePersonMark) < 0 ? line.size() : line.indexOf(kSamePersonMark));
            m_listEntries->item(row)->setText(entryLine(GbkFromQString(line), links));
        }
        return;
    }
    const std::string number = numbers[next];
    m_blacklist->Add(number.c_str(), reason, [this, numbers, next, reason](const BlacklistAddResult& added) {
        const bool further = next > 0;
        if (added.status == BlacklistAddStatus::Added)
            showAdded(added);
        else if (!further || added.status != BlacklistAddStatus::AlreadyListed) {
            inform(QStringFromGbk(added.text));
            return;
        }
        addNumbers(numbers, next + 1, reason);
    });
}

void CBlackListDlg::showAdded(const BlacklistAddResult& added)
{
    if (added.status != BlacklistAddStatus::Added) {
        inform(QStringFromGbk(added.text));
        return;
    }
    auto* item = new QListWidgetItem(entryLine(added.text, SamePersonLinks()));
    m_listEntries->addItem(item);
    m_listEntries->setCurrentItem(item);
    m_listEntries->scrollToItem(item);
}

void CBlackListDlg::whenNumberListed(std::function<void()> then)
{
    CheckIdNumber();
    if (m_szNumber[0] == '\0')
        return;
    // A copy for the message, because on the store the answer comes after this function has
    // returned.
    const QString number = QStringFromGbk(m_szNumber);
    // The answer has three states: no value means the list could not be asked, false means it was
    // asked and lacks the number, and true runs the caller's step. After a cancel none of them
    // happens.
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
    // Tested before the number box is checked, so a cancel works whatever the box holds.
    if (m_blacklist->Busy()) {
        m_blacklist->Cancel();
        return;
    }
    whenNumberListed([this] {
        const int row = findEntryRow(QStringFromGbk(m_szNumber));
        // The search asked the file or the server, not this widget, so a number listed elsewhere
        // since the last load can be found and yet have no row here.
        if (row < 0)
            return;
        m_listEntries->setCurrentRow(row);
        m_listEntries->scrollToItem(m_listEntries->item(row));
    });
}

// A person listed under several numbers goes with all of them, after one confirmation
// that names the others.
void CBlackListDlg::onDeleteClicked()
{
    whenNumberListed([this] {
        std::vector<std::string> numbers = SamePersonNumbers(m_szNumber);
        QString question = QStringLiteral("确认删除该条记录?");
        if (numbers.size() > 1) {
            QStringList others;
            for (const std::string& number : numbers)
                if (number != m_szNumber)
                    others << QStringFromGbk(number);
            question += QStringLiteral("\n同一人的其他号码一并删除: ") + others.join(QStringLiteral(", "));
        }
        if (ShowMessageBox(this, question, QCoreApplication::applicationName(), MsgIcon::Information,
                           MsgButtons::OkCancel) != MsgAnswer::Ok)
            return;
        deleteNumbers(std::move(numbers), 0);
    });
}

void CBlackListDlg::deleteNumbers(std::vector<std::string> numbers, size_t next)
{
    if (next == numbers.size()) {
        if (!UnlinkSamePerson(numbers))
            inform(QStringFromGbk(m_blacklist->FailureText()));
        return;
    }
    m_blacklist->Delete(numbers[next].c_str(), [this, numbers, next](bool deleted) {
        if (!deleted) {
            inform(QStringFromGbk(m_blacklist->FailureText()));
            return;
        }
        const int row = findEntryRow(QStringFromGbk(numbers[next]) + " ");
        if (row >= 0)
            delete m_listEntries->takeItem(row);
        deleteNumbers(numbers, next + 1);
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
    // This does not go through whenNumberListed: a number that has been deleted still has a
    // history, and that is the case restoring is for.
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
    // Acts on the number the history was opened for and not on the box. The temporary string lives
    // only until the call returns, so Restore has to copy it before its job runs.
    m_blacklist->Restore(GbkFromQString(number).c_str(),
                         [this](const BlacklistAddResult& added) { showAdded(added); });
}

void CBlackListDlg::onListDoubleClicked()
{
    const QListWidgetItem* item = m_listEntries->currentItem();
    if (!item)
        return;
    // The entry's number goes into the box, so a following find or delete acts on it:
    // the line's text up to its first blank, whatever the number's length.
    CopyGbk(m_szNumber, sizeof m_szNumber, EntryNumber(GbkFromQString(item->text())));
    m_editNumber->setText(QStringFromGbk(m_szNumber));

    if (m_blacklist->Busy())
        return;
    std::vector<std::string> numbers = SamePersonNumbers(m_szNumber);
    // The number clicked first, then the person's others.
    std::stable_partition(numbers.begin(), numbers.end(), [this](const std::string& n) { return n == m_szNumber; });
    showLatestReadOf(std::move(numbers), 0);
}

void CBlackListDlg::showLatestReadOf(std::vector<std::string> numbers, size_t next)
{
    m_blacklist->LatestRead(numbers[next].c_str(), [this, numbers, next](const ArchivedRead& read) {
        if (read.status == ArchivedRead::Status::NotFound && next + 1 < numbers.size())
            showLatestReadOf(numbers, next + 1);
        else
            showLatestRead(read);
    });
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
    case ArchivedRead::Status::Unreadable:
        ShowMessageBox(this, QStringLiteral("无法读取存档文件 persons.txt"), QStringLiteral("Error"));
        break;
    case ArchivedRead::Status::Unreachable:
        inform(QStringFromGbk(m_blacklist->FailureText()));
        break;
    case ArchivedRead::Status::PathTooLong:
        break;
    }
}
