// The server's history of one citizen ID number: every add and delete with its time, the
// login and desk that made it and the reason; 恢复 lists a deleted number again.
#pragma once

#include "store/data/store_blacklist.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTableWidget;

constexpr int kHistoryColumns = 5; // 时间, 操作, 备注, 站点, 登录

class CBlackListHistoryDlg : public QDialog {
    Q_OBJECT
public:
    // The events oldest first; 恢复 is offered when the last one is a delete and ends the
    // window with Accepted.
    CBlackListHistoryDlg(QWidget* parent, const QString& number, const std::vector<BlacklistEvent>& events);

    QTableWidget* table() const { return m_table; }
    QPushButton* restoreButton() const { return m_restore; }

private:
    QTableWidget* m_table = nullptr;
    QPushButton* m_restore = nullptr;
};

// The texts of an event's row, in column order (UTF-8 for the window).
std::vector<QString> HistoryRowTexts(const BlacklistEvent& event);
