// The viewer window: its controls from the template, the query and page handlers, the
// column sort, the month shortcut, the layout on resize, the detail window and export.
#include "norlen/norlen_dialog.h"

#include "norlen/export_reason_dialog.h"
#include "common/files/blacklist_file.h"
#include "common/gate/card_detail_dialog.h"
#include "norlen/detail_record.h"
#include "common/gate/dialog_units.h"
#include "norlen/export_results.h"
#include "norlen/figures_window.h"
#include "platform/gbk.h"
#include "platform/gbk_qt.h"
#include "common/gate/gbk_limit_validator.h"
#include "common/gate/half_width_delegate.h"
#include "norlen/month_tree.h"
#include "common/gate/msgbox.h"
#include "norlen/page_arrows.h"
#include "norlen/page_jump.h"
#include "common/gate/qt_translations.h"
#include "assets/resources.h"
#include "common/record/settings.h"
#include "norlen/store_record_query.h"
#include "store/pg/store_settings.h"
#include "norlen/viewer_layout.h"
#include "norlen/viewer_template.h"
#include "common/record/card_checks.h"
#include "norlen/work_progress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {

constexpr int kIdStatic = -1;
// Work that takes longer than this shows a progress dialog.
constexpr int kProgressAfterMs = 800;

// The station filter asks for the current stations each time it opens.
class StationFilter : public QComboBox {
public:
    StationFilter(QWidget* parent, std::function<void()> refresh) : QComboBox(parent), m_refresh(std::move(refresh)) {}

    void showPopup() override
    {
        m_refresh();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_refresh;
};

SystemTime TimeFromPickers(const QDateEdit* date, const QTimeEdit* time)
{
    const QDate d = date->date();
    const QTime t = time->time();
    return SystemTime{uint16_t(d.year()), uint16_t(d.month()),  0, uint16_t(d.day()),
                      uint16_t(t.hour()), uint16_t(t.minute()), uint16_t(t.second()), 0};
}

QDate DateOf(const SystemTime& time)
{
    return QDate(time.wYear, time.wMonth, time.wDay);
}

QTime TimeOfDayOf(const SystemTime& time)
{
    return QTime(time.wHour, time.wMinute, time.wSecond);
}

} // namespace

CNorlenDlg::CNorlenDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("查询身份证信息"));
    setWindowIcon(ResourceIcon(kIconApp));
    setFont(QFont(QStringLiteral("宋体"), kViewerFontPoints));
    buildControls();
    buildResultColumns();
    chooseQuery();
    m_checkMale->setChecked(true);
    m_checkFemale->setChecked(true);
    SetPagerEnabled(false);
    m_rcList = m_listResults->geometry();
    m_rcTotal = m_staticTotal->geometry();
    m_rcTree = m_treeMonths->geometry();
    buildTree();
    // Read here, after the password gate: the save folder holds the archive.
    LoadSettings();
    openTreeAtReads();
}

// The tree opens at the years that hold reads (the archive's; with a store, this year),
// the newest of them current and in view.
void CNorlenDlg::openTreeAtReads()
{
    const auto [oldest, newest] = m_storeQuery ? std::pair(0, 0) : ArchiveReadYears(GetSavePath());
    const std::vector<int> years = YearsToOpen(oldest, newest, QDate::currentDate().year());
    for (const int year : years)
        m_treeMonths->topLevelItem(year - kTreeFirstYear)->setExpanded(true);
    if (years.empty())
        return;
    QTreeWidgetItem* current = m_treeMonths->topLevelItem(years.back() - kTreeFirstYear);
    m_treeMonths->setCurrentItem(current); // a year node runs no query
    m_treeMonths->scrollToItem(current, QAbstractItemView::PositionAtTop);
}

void CNorlenDlg::buildControls()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    resize(DialogSizeToPixels(kViewerWidthDu, kViewerHeightDu, units));

    // The frame and labels first, so the controls they surround lie above them.
    auto* frame = new QGroupBox(QStringLiteral("查询条件"), this);
    PlaceControl(frame, kIdStatic, 4, 6, 451, 58, units);
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    PlaceControl(line, kIdStatic, 10, 37, 437, 1, units);
    const auto addLabel = [&](const QString& text, int id, int x, int y, int cx, int cy) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        PlaceControl(label, id, x, y, cx, cy, units);
        return label;
    };
    addLabel(QStringLiteral("验卡起始时间:"), kIdStatic, 13, 44, 50, 14);
    addLabel(QStringLiteral("结束时间:"), kIdStatic, 220, 44, 37, 14);
    addLabel(QStringLiteral("身份证号码:"), kIdStatic, 139, 19, 43, 14);
    addLabel(QStringLiteral("姓名:"), kIdStatic, 13, 19, 22, 14);
    m_staticTotal = addLabel(QStringLiteral("总计：0"), kIdViewerTotals, 1, 324, 521, 16);
    m_staticTotal->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    m_pager = new PageArrows(this);
    PlaceControl(m_pager, kIdViewerPager, 469, 68, 46, 11, units);
    m_pageJump = new PageJump(this);
    PlaceControl(m_pageJump, kIdViewerPageJump, 386, 67, 80, 13, units);

    // The focus-taking controls in tab order: buttons, list, pickers, edits, boxes, tree.
    const auto addButton = [&](const QString& text, int id, int y) {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        PlaceControl(button, id, 461, y, 54, 14, units);
        return button;
    };
    m_btnQuery = addButton(QStringLiteral("查询"), kIdViewerQuery, 7);
    m_btnQuery->setDefault(true);
    QPushButton* exit = addButton(QStringLiteral("退出"), kIdViewerExit, 28);
    m_btnExport = addButton(QStringLiteral("输出查询结果"), kIdViewerExport, 49);

    // 统计 above the tree: the charts of the period the pickers hold.
    m_btnFigures = new QPushButton(QStringLiteral("统计"), this);
    m_btnFigures->setAutoDefault(false);
    PlaceControl(m_btnFigures, kIdViewerFigures, 2, 66, 73, 13, units);

    m_listResults = new QTableWidget(this);
    PlaceControl(m_listResults, kIdViewerList, 77, 81, 445, 240, units);

    const auto addDate = [&](int id, int x, int cx) {
        auto* picker = new QDateEdit(QDate::currentDate(), this);
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        PlaceControl(picker, id, x, 44, cx, 14, units);
        return picker;
    };
    const auto addTime = [&](int id, int x) {
        auto* picker = new QTimeEdit(QTime::currentTime(), this);
        picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        PlaceControl(picker, id, x, 44, 58, 14, units);
        return picker;
    };
    m_dateStart = addDate(kIdViewerStartDate, 69, 57);
    m_timeStart = addTime(kIdViewerStartTime, 129);
    m_dateEnd = addDate(kIdViewerEndDate, 266, 60);
    m_timeEnd = addTime(kIdViewerEndTime, 329);

    m_editIdNumber = new QLineEdit(this);
    m_editIdNumber->setMaxLength(kViewerIdMaxChars);
    m_editIdNumber->setValidator(new GbkLimitValidator(kViewerIdMaxChars, m_editIdNumber));
    PlaceControl(m_editIdNumber, kIdViewerIdNumber, 185, 19, 81, 14, units);
    m_editName = new QLineEdit(this);
    m_editName->setValidator(new GbkLimitValidator(GbkLimitValidator::kNoByteLimit, m_editName));
    PlaceControl(m_editName, kIdViewerName, 56, 19, 57, 14, units);

    // Qt's box and its gap need more than the template's 19 units: each box is as wide as it
    // asks, which still ends before the next control.
    m_checkMale = new QCheckBox(QStringLiteral("男"), this);
    PlaceControl(m_checkMale, kIdViewerMale, 299, 19, 19, 14, units);
    m_checkFemale = new QCheckBox(QStringLiteral("女"), this);
    PlaceControl(m_checkFemale, kIdViewerFemale, 330, 19, 19, 14, units);
    for (QCheckBox* box : {m_checkMale, m_checkFemale})
        box->resize(std::max(box->width(), box->sizeHint().width()), box->height());

    m_treeMonths = new QTreeWidget(this);
    m_treeMonths->setHeaderHidden(true);
    m_treeMonths->setRootIsDecorated(true);
    m_treeMonths->setDragEnabled(false);
    m_treeMonths->setIconSize(QSize(16, 16));
    PlaceControl(m_treeMonths, kIdViewerTree, 2, 81, 73, 240, units);

    // The pager, made before the buttons so they lie above its frame, is visited after the
    // list it turns, so the keyboard reaches every page.
    setTabOrder(m_listResults, m_pager);
    setTabOrder(m_pager, m_pageJump->pageEdit());

    connect(m_btnQuery, &QPushButton::clicked, this, &CNorlenDlg::onQueryClicked);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnExport, &QPushButton::clicked, this, &CNorlenDlg::onExportClicked);
    connect(m_btnFigures, &QPushButton::clicked, this, &CNorlenDlg::onFiguresClicked);
    connect(m_pager, &PageArrows::previousPage, this, &CNorlenDlg::onPreviousPage);
    connect(m_pager, &PageArrows::nextPage, this, &CNorlenDlg::onNextPage);
    connect(m_pager, &PageArrows::firstPage, this, [this] { onPageChosen(1); });
    connect(m_pager, &PageArrows::lastPage, this, [this] { onPageChosen(m_query->PageCount()); });
    connect(m_pageJump, &PageJump::firstPage, this, [this] { onPageChosen(1); });
    connect(m_pageJump, &PageJump::lastPage, this, [this] { onPageChosen(m_query->PageCount()); });
    connect(m_pageJump, &PageJump::pageTyped, this, &CNorlenDlg::onPageChosen);
    connect(m_listResults->horizontalHeader(), &QHeaderView::sectionClicked, this, &CNorlenDlg::onColumnClicked);
    connect(m_listResults, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { onRowDoubleClicked(row); });
    connect(m_treeMonths, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onTreeNodeSelected(current); });
}

// A report list: single full-row selection, grid lines, not editable, sorted by us.
void CNorlenDlg::buildResultColumns()
{
    m_listResults->setColumnCount(kResultColumns);
    m_listResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listResults->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listResults->setShowGrid(true);
    m_listResults->setWordWrap(false);
    m_listResults->setItemDelegate(new HalfWidthDelegate(m_listResults));
    m_listResults->verticalHeader()->hide();
    m_listResults->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* header = m_listResults->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    for (int c = 0; c < kResultColumns; ++c) {
        m_listResults->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kResultColumnTable[c].heading)));
        m_listResults->setColumnWidth(c, kResultColumnTable[c].width);
    }
    for (int c = 0; c < kResultColumns; ++c)
        m_listResults->setColumnHidden(c, kResultColumnTable[c].width == 0);
    m_listResults->setColumnHidden(kStationColumn, true);
    m_listResults->setColumnHidden(kClockColumn, true);
}

CNorlenDlg::~CNorlenDlg() = default;

void CNorlenDlg::chooseQuery()
{
    const StoreSettings store = LoadCompanionStoreSettings(SettingsPath(), kViewerConnectionKey);
    if (!store.enabled()) {
        m_query = std::make_unique<RecordQuery>(*this);
        buildCardCheckFilter();
        // A connection that cannot be used is not passed over in silence.
        if (store.tooLong)
            m_staticTotal->setText(QStringLiteral("数据库设置有误：[Store] 的连接设置过长，查询的是本机档案"));
        return;
    }
    // The store keeps no card checks yet: neither their column nor their filter.
    m_listResults->setColumnHidden(kChecksColumn, true);
    auto query = std::make_unique<StoreRecordQuery>(*this, store);
    m_storeQuery = query.get();
    m_query = std::move(query);
    m_listResults->setColumnHidden(kStationColumn, false);
    m_listResults->setColumnHidden(kClockColumn, false);

    // The station filter beside the sex boxes: empty for every station.
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    auto* label = new QLabel(QStringLiteral("站点:"), this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(label, kIdStatic, 356, 19, 22, 14, units);
    m_comboStation = new StationFilter(this, [this] { refreshStations(); });
    m_comboStation->setEditable(true);
    m_comboStation->setValidator(new GbkLimitValidator(GbkLimitValidator::kNoByteLimit, m_comboStation));
    m_comboStation->addItem(QString());
    refreshStations();
    PlaceControl(m_comboStation, kIdViewerStation, 380, 19, 68, 14, units);
    setTabOrder(m_checkFemale, m_comboStation); // beside the sex boxes, not after the tree

    // After the end time: only the reads whose time the server doubts.
    m_checkFlagged = new QCheckBox(QStringLiteral("时钟异常"), this);
    PlaceControl(m_checkFlagged, kIdViewerFlagged, 392, 44, 56, 14, units);
    setTabOrder(m_comboStation, m_checkFlagged);
}

// The card checks filter beside the sex boxes: every read, a read that raised any check,
// or one that raised the check chosen.
void CNorlenDlg::buildCardCheckFilter()
{
    const DialogBaseUnits units = DialogBaseUnitsOf(font());
    auto* label = new QLabel(QStringLiteral("核查:"), this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PlaceControl(label, kIdStatic, 356, 19, 22, 14, units);
    m_comboCardCheck = new QComboBox(this);
    m_comboCardCheck->addItem(QStringLiteral("全部"), QString());
    m_comboCardCheck->addItem(QStringLiteral("有提示"), QString::fromLatin1(kAnyCardCheck));
    for (const CardCheckName& name : CardCheckNames())
        m_comboCardCheck->addItem(QString::fromUtf8(name.shortName), QString::fromLatin1(name.word));
    PlaceControl(m_comboCardCheck, kIdViewerCardCheck, 380, 19, 68, 14, units);
    setTabOrder(m_checkFemale, m_comboCardCheck);
}

// The stations that have sent reads so far, once the server answers, the text in the box
// kept; without an answer the list stays as it was.
void CNorlenDlg::refreshStations()
{
    m_storeQuery->LoadStations([this](const std::vector<std::string>& stations) {
        if (stations.empty())
            return;
        const QString typed = m_comboStation->currentText();
        const QSignalBlocker quiet(m_comboStation);
        while (m_comboStation->count() > 1)
            m_comboStation->removeItem(1);
        for (const std::string& station : stations)
            m_comboStation->addItem(QStringFromGbk(station));
        m_comboStation->setEditText(typed);
    });
}

// One root node per year, twelve month nodes under each; every node shows the year
// picture, and the month picture while it is selected.
void CNorlenDlg::buildTree()
{
    QIcon nodeIcon;
    nodeIcon.addPixmap(QPixmap::fromImage(ResourceIconImage(kIconYearNode, 16)), QIcon::Normal);
    nodeIcon.addPixmap(QPixmap::fromImage(ResourceIconImage(kIconMonthNode, 16)), QIcon::Selected);
    const auto makeNode = [&](const QString& text, int data) {
        auto* node = new QTreeWidgetItem(QStringList{text});
        node->setIcon(0, nodeIcon);
        node->setData(0, Qt::UserRole, data);
        return node;
    };
    for (int year = kTreeFirstYear; year <= kTreeLastYear; ++year) {
        QTreeWidgetItem* yearNode = makeNode(QStringLiteral("%1年").arg(year), 0);
        for (int month = 1; month <= 12; ++month)
            yearNode->addChild(makeNode(QStringLiteral("%1月").arg(month), MonthNodeData(year, month)));
        m_treeMonths->addTopLevelItem(yearNode);
    }
}

bool CNorlenDlg::IsMaleChecked() const { return m_checkMale->isChecked(); }
bool CNorlenDlg::IsFemaleChecked() const { return m_checkFemale->isChecked(); }

void CNorlenDlg::ClearRows()
{
    m_rows.clear();
    m_listResults->setRowCount(0);
}

void CNorlenDlg::AppendRow(const ResultRow& row)
{
    m_rows.push_back(row);
    m_listResults->setRowCount(int(m_rows.size()));
    showRow(int(m_rows.size()) - 1, row);
}

void CNorlenDlg::showRow(int index, const ResultRow& row)
{
    for (int c = 0; c < kResultColumns; ++c)
        m_listResults->setItem(index, c, new QTableWidgetItem(QStringFromGbk(row[c])));
}

// The page box names the page the totals line does.
void CNorlenDlg::SetTotalsText(const std::string& gbkText)
{
    m_staticTotal->setText(QStringFromGbk(gbkText));
    m_pageJump->ShowPage(m_query->Page(), m_query->PageCount());
}

void CNorlenDlg::SetPagerEnabled(bool enabled)
{
    m_pagerWanted = enabled;
    const bool usable = enabled && !(m_storeQuery && m_storeQuery->Busy());
    m_pager->setEnabled(usable);
    m_pageJump->setEnabled(usable);
}

void CNorlenDlg::SetBusy(bool busy)
{
    // Work on the server that takes long shows its dialog too (an export its own).
    if (busy && !m_exportProgress)
        m_storeProgress = std::make_unique<WorkProgress>(this, QStringLiteral("正在等待服务器…"), 0, kProgressAfterMs,
                                                         [this] { m_storeQuery->Cancel(); });
    if (!busy) {
        m_storeProgress.reset();
        // A cancelled export hears no answer; its dialog goes with the work's end.
        if (m_exportProgress && m_exportProgress->Cancelled())
            m_exportProgress.reset();
    }
    m_btnQuery->setText(busy ? QStringLiteral("取消") : QStringLiteral("查询"));
    m_btnExport->setEnabled(!busy);
    // A pager that had the keyboard gets it back once the page is in, so the keys go on
    // turning pages (while it is disabled the keyboard moves on to the next control).
    if (busy)
        m_pagerHadFocus = m_pager->hasFocus() || m_pageJump->isAncestorOf(focusWidget());
    m_pager->setEnabled(m_pagerWanted && !busy);
    m_pageJump->setEnabled(m_pagerWanted && !busy);
    if (!busy && m_pagerHadFocus && m_pager->isEnabled()) {
        m_pagerHadFocus = false;
        m_pager->setFocus(Qt::OtherFocusReason);
    }
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    if (!busy && m_monthQueryPending) {
        m_monthQueryPending = false;
        QMetaObject::invokeMethod(this, [this] { runQuery(); }, Qt::QueuedConnection);
    }
}

void CNorlenDlg::QueryEnded(QueryOutcome outcome)
{
    if (outcome == QueryOutcome::Results)
        sortByColumn(0);
}

void CNorlenDlg::PageTurned() { afterPageTurn(); }

void CNorlenDlg::ShowInformation(const std::string& gbkText)
{
    ShowMessageBox(this, QStringFromGbk(gbkText), QCoreApplication::applicationName(), MsgIcon::Information);
}

QueryCriteria CNorlenDlg::criteria() const
{
    QueryCriteria criteria;
    criteria.name = GbkFromQString(m_editName->text());
    criteria.idNumber = GbkFromQString(m_editIdNumber->text());
    criteria.start = TimeFromPickers(m_dateStart, m_timeStart);
    criteria.end = TimeFromPickers(m_dateEnd, m_timeEnd);
    if (m_comboStation)
        criteria.station = GbkFromQString(m_comboStation->currentText().trimmed());
    criteria.flaggedOnly = m_checkFlagged && m_checkFlagged->isChecked();
    if (m_comboCardCheck)
        criteria.cardCheck = m_comboCardCheck->currentData().toString().toStdString();
    return criteria;
}

// Page 1 of a query is shown ascending by time stamp, as if 验卡时间 had been clicked. A
// query that reads a large archive afresh shows how far the reading has come.
void CNorlenDlg::runQuery()
{
    // A station that sent its first read since the window opened joins the filter.
    if (m_comboStation)
        refreshStations();
    m_sort.Reset();
    if (m_storeQuery) {
        QueryEnded(m_query->RunQuery(criteria()));
        return;
    }
    auto* archive = static_cast<RecordQuery*>(m_query.get());
    std::unique_ptr<WorkProgress> reading;
    archive->SetReadProgress([&](uint64_t done, uint64_t total) {
        if (!reading)
            reading = std::make_unique<WorkProgress>(this, QStringLiteral("正在读取记录…"), 1000, kProgressAfterMs);
        return reading->Step(total > 0 ? static_cast<long long>(done * 1000 / total) : 0);
    });
    const QueryOutcome outcome = m_query->RunQuery(criteria());
    archive->SetReadProgress({});
    QueryEnded(outcome);
}

// While the store's work runs the button is 取消.
void CNorlenDlg::onQueryClicked()
{
    if (m_storeQuery && m_storeQuery->Busy())
        m_storeQuery->Cancel();
    else
        runQuery();
}

// A turned page of the archive is shown ascending by time stamp; the store's pages come
// in the order the server sorted the whole result in.
void CNorlenDlg::afterPageTurn()
{
    if (m_storeQuery)
        return;
    m_sort.ClearFlag(0);
    sortByColumn(0);
}

// The first, the last or a typed page; the keyboard stays with the pager.
void CNorlenDlg::onPageChosen(int page)
{
    const bool typed = m_pageJump->pageEdit()->hasFocus();
    if (m_query->ShowPage(page))
        afterPageTurn();
    else
        m_pageJump->ShowPage(m_query->Page(), m_query->PageCount());
    if (typed)
        m_pager->setFocus(Qt::OtherFocusReason);
}

void CNorlenDlg::onPreviousPage()
{
    if (m_query->ShowPreviousPage())
        afterPageTurn();
}

void CNorlenDlg::onNextPage()
{
    if (m_query->ShowNextPage())
        afterPageTurn();
}

// The store sorts the whole result where it keeps the column; otherwise the page shown is sorted.
void CNorlenDlg::onColumnClicked(int column)
{
    const bool ascending = m_sort.Click(column);
    if (!m_query->SortWholeResult(column, ascending))
        showSorted(column, ascending);
}

void CNorlenDlg::sortByColumn(int column) { showSorted(column, m_sort.Click(column)); }

void CNorlenDlg::showSorted(int column, bool ascending)
{
    SortResultRows(m_rows, column, ascending);
    for (size_t i = 0; i < m_rows.size(); ++i)
        showRow(int(i), m_rows[i]);
}

// The month's whole time window, no other criteria, then a query.
void CNorlenDlg::onTreeNodeSelected(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const std::optional<MonthWindow> window = MonthWindowFor(node->data(0, Qt::UserRole).toInt());
    if (!window)
        return;
    m_dateStart->setDate(DateOf(window->start));
    m_dateEnd->setDate(DateOf(window->end));
    m_timeStart->setTime(TimeOfDayOf(window->start));
    m_timeEnd->setTime(TimeOfDayOf(window->end));
    m_editName->clear();
    m_editIdNumber->clear();
    m_checkMale->setChecked(false);
    m_checkFemale->setChecked(false);
    if (m_comboStation)
        m_comboStation->setCurrentIndex(0);
    if (m_checkFlagged)
        m_checkFlagged->setChecked(false);
    // Walking the tree by keys while the store answers: the month last picked is asked for
    // once the query under way has ended.
    if (m_storeQuery && m_storeQuery->Busy()) {
        m_monthQueryPending = true;
        return;
    }
    runQuery();
}

// The row's read as a card; a store read's photo comes from the server first.
void CNorlenDlg::onRowDoubleClicked(int row)
{
    if (row < 0 || row >= int(m_rows.size()))
        return;
    if (!m_storeQuery) {
        showDetail(m_rows[row], std::nullopt);
        return;
    }
    if (m_storeQuery->Busy())
        return;
    m_storeQuery->LoadPhoto(m_rows[row], [this, shown = m_rows[row]](const std::optional<std::string>& photo) {
        showDetail(shown, photo);
    });
}

// The mark is drawn for a listed holder; a store photo goes into a file of the window's own.
void CNorlenDlg::showDetail(const ResultRow& row, const std::optional<std::string>& storePhoto)
{
    CIDCardDlg detail(this);
    detail.m_record = DetailRecordFromRow(row, GetSavePath());
    if (storePhoto)
        m_photoFile.Attach(*storePhoto, detail.m_record);
    detail.m_bBlacklisted = IsBlacklisted(detail.m_record.idNumber);
    detail.exec();
}

QString CNorlenDlg::ChooseExportPath()
{
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("Microsoft Excel File (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(QStringLiteral("results.xlsx"));
    ShowFileDetailsInChinese(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void CNorlenDlg::onExportClicked()
{
    // A bulk copy of the store's reads says why, before the file is chosen.
    std::string reason;
    if (m_storeQuery && m_storeQuery->ExportNeedsReason()) {
        const std::optional<std::string> given = AskExportReason(this, m_storeQuery->Total());
        if (!given)
            return;
        reason = *given;
    }
    const QString path = ChooseExportPath();
    if (path.isEmpty())
        return;
    const auto showFailure = [this](const SheetSaveResult& saved) {
        if (!saved.ok && !saved.cancelled)
            ShowMessageBox(this, QStringFromGbk(saved.message), QCoreApplication::applicationName(), MsgIcon::Error);
    };
    // The name as chosen, not passed through GBK: "naïve.xlsx" must not become "na?ve.xlsx".
    const std::string chosen = QFile::encodeName(path).toStdString();
    const QString label = QStringLiteral("正在输出查询结果…");
    if (m_storeQuery) {
        // The rows come from the server on the worker; the dialog follows them there.
        m_exportProgress = std::make_unique<WorkProgress>(this, label, m_storeQuery->Total(), kProgressAfterMs,
                                                          [this] { m_storeQuery->Cancel(); });
        m_storeQuery->Export(
            chosen, reason,
            [this, showFailure](const SheetSaveResult& saved) {
                m_exportProgress.reset();
                showFailure(saved);
            },
            [this](long long rows) {
                if (m_exportProgress)
                    m_exportProgress->Step(rows);
            });
        return;
    }
    WorkProgress progress(this, label, m_query->Total(), kProgressAfterMs);
    showFailure(ExportResults(*m_query, chosen, [&progress](long long rows) { return progress.Step(rows); }));
}

// The charts of the whole days from the start date to the end date, of the station chosen.
void CNorlenDlg::onFiguresClicked()
{
    const QDate first = m_dateStart->date();
    const QDate last = m_dateEnd->date();
    if (last < first) {
        ShowInformation(GbkFromUtf8("时间范围错误"));
        return;
    }
    const Day firstDay = DayOf(first.year(), first.month(), first.day());
    const Day lastDay = DayOf(last.year(), last.month(), last.day());
    const QString station = m_comboStation ? m_comboStation->currentText().trimmed() : QString();
    const QString heading = first.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
                            last.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("　") +
                            (!m_storeQuery        ? QStringLiteral("本机档案")
                             : station.isEmpty() ? QStringLiteral("全部站点")
                                                 : QStringLiteral("站点：") + station);
    FiguresLoader load;
    if (m_storeQuery) {
        load = [this, criteria = StoreFigureCriteria{firstDay, lastDay, GbkFromQString(station), {}}](auto done) {
            m_storeQuery->LoadFigures(criteria, [done](const std::optional<ReadFigures>& figures,
                                                       const std::string& failure) { done({figures, failure}); });
        };
    } else {
        // The figures are counted on the columns the queries keep.
        load = [archive = static_cast<RecordQuery*>(m_query.get()), firstDay, lastDay](auto done) {
            const std::optional<ReadFigures> figures = archive->Figures(firstDay, lastDay, "本站");
            done({figures, figures ? std::string() : std::string("无法读取存档文件 persons.txt")});
        };
    }
    FiguresWindow window(this, heading, load);
    window.exec();
}

void CNorlenDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_listResults)
        return;
    const ViewerLayout layout = ViewerLayoutFor(event->size(), m_rcTree, m_rcList, m_rcTotal.height());
    m_staticTotal->setGeometry(layout.totals);
    m_treeMonths->setGeometry(layout.tree);
    m_listResults->setGeometry(layout.list);
}
