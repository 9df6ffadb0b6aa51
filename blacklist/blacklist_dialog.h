// The blacklist manager's window: the sorted list of barred citizen ID numbers, the number
// and reason boxes, add, find and delete, and a double-click on an entry that shows the
// person's archived read in the card detail window.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ArchivedRead;
struct BlacklistAddResult;
struct BlacklistEvent;

class CAlertConsoleDlg;
class ManagerBlacklist;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// Control ids of the window's template.
constexpr int kIdBlacklistExit = 2;
constexpr int kIdBlacklistFind = 3;
constexpr int kIdBlacklistAdd = 1000;
constexpr int kIdBlacklistDelete = 1001;
constexpr int kIdBlacklistList = 1002;
constexpr int kIdBlacklistReason = 1003;
constexpr int kIdBlacklistNumber = 1006;
constexpr int kIdBlacklistCustomReason = 1007;
constexpr int kIdBlacklistHistory = 1008; // the shared store's history of a number
constexpr int kIdBlacklistFurther = 1009; // the same person's further numbers, for 添加
constexpr int kIdBlacklistAlerts = 1010;  // the security console of the shared store

class CBlackListDlg : public QDialog {
    Q_OBJECT
public:
    // Builds the window and fills it from "blacklist.txt" in the working directory; reads
    // the settings (the save folder and the background picture).
    explicit CBlackListDlg(QWidget* parent = nullptr);
    ~CBlackListDlg() override;

    // Reads the number box into m_szNumber: afterwards it holds the accepted number, or is
    // empty once the check's message has been shown.
    void CheckIdNumber();

private slots:
    void onAddClicked();
    void onFindClicked();
    void onDeleteClicked();
    void onListDoubleClicked();
    void onReasonChanged();
    void onHistoryClicked();
    void onAlertsClicked();

private:
    void buildControls();
    void loadLists();
    // Checks the number box and runs then() when the number is listed, else shows why not.
    void whenNumberListed(std::function<void()> then);
    // While the store's work runs: 查询 turns into 取消, the other operations are disabled
    // and the pointer shows the window is busy.
    void setBusy(bool busy);
    void showAdded(const BlacklistAddResult& added);
    void showHistory(const QString& number, const std::vector<BlacklistEvent>& events);
    void showLatestRead(const ArchivedRead& read);
    // Adds the numbers one after another (each listed one left as it is), then links them
    // as one person and shows them.
    void addNumbers(std::vector<std::string> numbers, size_t next, std::string reason);
    // Deletes the numbers one after another; each one gone leaves the list.
    void deleteNumbers(std::vector<std::string> numbers, size_t next);
    // The person's latest read under any of the numbers, tried in turn.
    void showLatestReadOf(std::vector<std::string> numbers, size_t next);
    // The further numbers typed for 添加, each checked; nullopt after a check's message.
    std::optional<std::vector<std::string>> typedFurtherNumbers();
    // A list line, with the person's first number after it for a further number.
    static QString entryLine(const std::string& gbkLine, const std::vector<std::pair<std::string, std::string>>& links);
    std::string chosenReason() const;
    bool customReasonChosen() const;
    int findEntryRow(const QString& number) const;
    void inform(const QString& text);

    QLineEdit* m_editCustomReason = nullptr;
    QComboBox* m_comboReason = nullptr;
    QListWidget* m_listEntries = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editFurther = nullptr; // the same person's further numbers
    QPushButton* m_btnFind = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnHistory = nullptr; // with a store only
    QPushButton* m_btnAlerts = nullptr;  // with a store only
    QPointer<CAlertConsoleDlg> m_alerts; // once opened
    char m_szNumber[20] = {}; // the last accepted or double-clicked number
    // The list the window works on: the folder's file, or the site's store.
    std::unique_ptr<ManagerBlacklist> m_blacklist;
};
