// The security console 实时告警: every desk's blacklist hits and two-desk sightings as they
// arrive, newest first, each with its photo (both photos for a sighting), name, number,
// desk, time, the entry's reason and its state; filters by desk, state and day; and 放行
// or 拒绝 with a note on the selected hit, which the desk that raised it is told of. A new
// hit sounds and shows a desktop notice. The link to the server is shown above the list;
// while the server is away the list stays as it was, and it catches up once it is back.
#pragma once

#include "blacklist/alert_list.h"
#include "blacklist/alert_notice.h"
#include "store/pg/store_settings.h"
#include "store/query/store_worker.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>

#include <functional>
#include <memory>

class AlertFollower;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

struct AlertConsoleOptions {
    int catchUpMs = kGreetingPeriodMs; // the follower's look for missed notices
    // Makes a new hit heard and seen (the tone and the desktop notice).
    std::function<void(const AlertRow&)> announce = AnnounceAlert;
};

class CAlertConsoleDlg : public QDialog {
    Q_OBJECT
public:
    // Follows the store of the settings (the manager's own connection).
    CAlertConsoleDlg(QWidget* parent, const StoreSettings& store, AlertConsoleOptions options = {});
    ~CAlertConsoleDlg() override;

    QTableWidget* table() const { return m_table; }
    QLabel* linkLabel() const { return m_link; }
    const AlertList& list() const { return m_list; }
    // The hit of the table's row, or 0.
    long long hitAt(int row) const;

private:
    void buildControls();
    void onRows(const std::vector<AlertRow>& rows, bool whole);
    void onLink(const StoreFailure& failure);
    void onFilterChanged();
    void onDayChanged();
    void decide(HitDecision::Verdict verdict);
    void refill();
    void refillDesks();
    void updateButtons();
    const QPixmap& photoOf(const AlertRow& row);

    const std::string m_desk; // this program's label, for the access log
    AlertConsoleOptions m_options;
    AlertList m_list;
    AlertFilter m_filter;
    QHash<long long, QPixmap> m_photos;

    QComboBox* m_desks = nullptr;
    QComboBox* m_states = nullptr;
    QCheckBox* m_byDay = nullptr;
    QDateEdit* m_day = nullptr;
    QLabel* m_link = nullptr;
    QLabel* m_count = nullptr;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_pass = nullptr;
    QPushButton* m_refuse = nullptr;

    StoreWorker m_worker; // the decisions
    std::unique_ptr<AlertFollower> m_follower; // last: its calls reach everything above
};
