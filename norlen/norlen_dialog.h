// The record viewer's window: query criteria, the year and month tree, the result list
// with its pages, sorting and card detail window, the totals line and the export.
#pragma once

#include "norlen/query_view.h"
#include "norlen/record_query.h"
#include "norlen/result_sort.h"
#include "store/query/store_photo_file.h"

#include <QDialog>
#include <QRect>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PageArrows;
class WorkProgress;
class PageJump;
class StoreRecordQuery;
class QComboBox;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CNorlenDlg : public QDialog, public QueryView {
    Q_OBJECT
public:
    // Builds the window with an empty list and reads the settings. The pickers start at
    // the current date and time.
    explicit CNorlenDlg(QWidget* parent = nullptr);
    ~CNorlenDlg() override;

    // The result list as the query fills it.
    bool IsMaleChecked() const override;
    bool IsFemaleChecked() const override;
    void ClearRows() override;
    void AppendRow(const ResultRow& row) override;
    void SetTotalsText(const std::string& gbkText) override;
    void SetPagerEnabled(bool enabled) override;
    void ShowInformation(const std::string& gbkText) override;
    // While the store's work runs: 查询 turns into 取消, the controls that would start more
    // work are disabled, and the pointer shows the window is busy.
    void SetBusy(bool busy) override;
    void QueryEnded(QueryOutcome outcome) override;
    void PageTurned() override;

protected:
    // The save dialog of the export; an empty path when it was cancelled.
    virtual QString ChooseExportPath();

    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onQueryClicked();
    void onExportClicked();
    void onFiguresClicked();
    void onPreviousPage();
    void onNextPage();
    void onPageChosen(int page);
    void onColumnClicked(int column);
    void onRowDoubleClicked(int row);
    void onTreeNodeSelected(QTreeWidgetItem* node);

private:
    void buildControls();
    void buildResultColumns();
    void buildTree();
    void chooseQuery();
    void buildCardCheckFilter();
    void openTreeAtReads();
    void refreshStations();
    void showDetail(const ResultRow& row, const std::optional<std::string>& storePhoto);
    QueryCriteria criteria() const;
    void runQuery();
    void afterPageTurn();
    void sortByColumn(int column);
    void showSorted(int column, bool ascending);
    void showRow(int index, const ResultRow& row);

    QTreeWidget* m_treeMonths = nullptr;
    PageArrows* m_pager = nullptr;
    PageJump* m_pageJump = nullptr;
    QDateEdit* m_dateStart = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QTimeEdit* m_timeStart = nullptr;
    QTimeEdit* m_timeEnd = nullptr;
    QCheckBox* m_checkMale = nullptr;
    QCheckBox* m_checkFemale = nullptr;
    QLineEdit* m_editIdNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QTableWidget* m_listResults = nullptr;
    QLabel* m_staticTotal = nullptr;
    QPushButton* m_btnQuery = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnFigures = nullptr;

    // Places taken once the controls are built, for the layout on resize.
    QRect m_rcList;
    QRect m_rcTotal;
    QRect m_rcTree;

    ResultSortState m_sort;
    std::vector<ResultRow> m_rows; // the list's rows in the order shown (GBK)
    // The archive file's query, or the site's store's when "Vossa.ini" names one; then
    // the station column shows and the station filter is there.
    std::unique_ptr<ResultSource> m_query;
    StoreRecordQuery* m_storeQuery = nullptr;
    QComboBox* m_comboStation = nullptr;
    QCheckBox* m_checkFlagged = nullptr; // only reads whose time the server doubts
    QComboBox* m_comboCardCheck = nullptr; // the archive's reads by the card checks they raised
    bool m_pagerWanted = false;          // the pager's state once the store's work is done
    bool m_monthQueryPending = false;    // a month picked while the store was still answering
    bool m_pagerHadFocus = false;        // the keyboard goes back to the pager after the store's work
    StorePhotoFile m_photoFile; // a store read's photo, for the detail window
    std::unique_ptr<WorkProgress> m_exportProgress; // the store's export under way
    std::unique_ptr<WorkProgress> m_storeProgress;  // other work of the store under way
};
