// The console window: its filters, the table of hits, the decision buttons, and the
// follower's rows and link state.
#include "blacklist/alert_console_dialog.h"

#include "common/gate/gbk_limit_validator.h"
#include "common/gate/half_width_delegate.h"
#include "common/gate/msgbox.h"
#include "platform/gbk.h"
#include "store/query/alert_follow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows blacklist hits in a filtered table and lets the operator pass or refuse one that is still
// open. Rows from the follower enter through onRows and are merged into m_list; refill then
// rebuilds the table from that list and the current filter, so the list is the truth and the table
// only a view of it. A decision runs as a job on m_worker, and its answer goes back into the same
// list. Pictures are kept in m_photos by hit id, because refill runs often and decoding them each
// time would be wasteful.
constexpr int kPhotoWidth = 102;
constexpr int kPhotoHeight = 126;
constexpr int kPhotoGap = 4;
constexpr int kNoteMaxBytes = 200;
// Each row's first cell carries the hit's id under this role; hitAt reads it back, so a row leads
// to its hit wherever the filter has put it.
constexpr int kIdRole = Qt::UserRole;

// Draws the cell's photo as it is: the style would tint a selected row's picture, and a
// person must see the face unchanged.
class PhotoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        cell.icon = QIcon();
        // Clearing the icon alone would still leave the style reserving room for it, so the flag
        // goes too. The style then draws just the cell and its selection colour, and the photo is
        // painted on top untouched.
        cell.features &= ~QStyleOptionViewItem::HasDecoration;
        cell.widget->style()->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        const QPixmap photo = index.data(Qt::DecorationRole).value<QPixmap>();
        painter->drawPixmap(option.rect.topLeft() + QPoint(2, 2), photo);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The 4 extra pixels are the 2-pixel margin on each side that paint leaves with its
        // offset.
        return index.data(Qt::DecorationRole).value<QPixmap>().size() + QSize(4, 4);
    }
};

// Bytes that cannot be decoded leave the image null, and drawing a null image paints nothing, so
// the cell shows plain background.
QImage PhotoImage(const std::string& bytes)
{
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return image;
}

// The same form as the day text made in onDayChanged; the two must stay alike, as both go to the
// list when it picks the rows to show.
QString TodayText() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

CAlertConsoleDlg::CAlertConsoleDlg(QWidget* parent, const StoreSettings& store, AlertConsoleOptions options)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      m_desk(store.station),
      m_options(std::move(options)),
      m_worker(store.connection, PgSessionOptions{.applicationName = "blacklist: " + store.station})
{
    setWindowTitle(QStringLiteral("实时告警"));
    setFont(QFont(QStringLiteral("宋体"), 12));
    buildControls();
    // Created after buildControls because its callbacks write to the table, the desk list and the
    // link label, which have to exist by then.
    m_follower = std::make_unique<AlertFollower>(
        AlertFollower::Options{.connection = store.connection,
                               .session = {.applicationName = "blacklist: " + store.station},
                               .desk = store.station,
                               .catchUpMs = m_options.catchUpMs},
        [this](const std::vector<AlertRow>& rows, bool whole) { onRows(rows, whole); },
        [this](const StoreFailure& failure) { onLink(failure); });
}

// Defined here, where alert_follow.h has made AlertFollower a complete type, as destroying the
// owned follower requires.
CAlertConsoleDlg::~CAlertConsoleDlg() = default;

void CAlertConsoleDlg::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    m_desks = new QComboBox(this);
    // The entry's data is the desk id that onFilterChanged copies into the filter; the empty
    // string stands for all desks.
    m_desks->addItem(QStringLiteral("全部站点"), QString());
    m_desks->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_states = new QComboBox(this);
    // The order matters: onFilterChanged casts the chosen index straight to AlertFilter::State.
    for (const char* state : {"全部状态", "未处理", "放行", "拒绝"})
        m_states->addItem(QString::fromUtf8(state));
    m_byDay = new QCheckBox(QStringLiteral("按日期"), this);
    m_day = new QDateEdit(QDate::currentDate(), this);
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_day->setEnabled(false);
    m_link = new QLabel(QStringLiteral("正在连接数据库…"), this);
    m_count = new QLabel(this);
    filters->addWidget(new QLabel(QStringLiteral("站点:"), this));
    filters->addWidget(m_desks);
    filters->addWidget(new QLabel(QStringLiteral("状态:"), this));
    filters->addWidget(m_states);
    filters->addWidget(m_byDay);
    filters->addWidget(m_day);
    filters->addStretch();
    filters->addWidget(m_count);
    filters->addSpacing(24);
    filters->addWidget(m_link);
    layout->addLayout(filters);

    m_table = new QTableWidget(0, kAlertColumns, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("照片"), QStringLiteral("类型"), QStringLiteral("姓名"),
                                        QStringLiteral("身份证号码"), QStringLiteral("站点"), QStringLiteral("时间"),
                                        QStringLiteral("备注"), QStringLiteral("状态")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false); // Tab goes on to the note and the decision buttons
    m_table->setItemDelegate(new HalfWidthDelegate(m_table));
    // A column's delegate takes precedence over the table's, so the photos are drawn by this one
    // and the text columns by the other.
    m_table->setItemDelegateForColumn(0, new PhotoDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kPhotoHeight + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Room for two photos, the gap and the margins: 204 + 4 + 4 = 212. It holds until the first
    // refill, which fits the columns to their contents.
    m_table->setColumnWidth(0, 2 * kPhotoWidth + kPhotoGap + 4);
    layout->addWidget(m_table, 1);

    auto* decision = new QHBoxLayout;
    m_note = new QLineEdit(this);
    m_note->setValidator(new GbkLimitValidator(kNoteMaxBytes, m_note));
    m_note->setPlaceholderText(QStringLiteral("处理备注"));
    m_pass = new QPushButton(QStringLiteral("放行"), this);
    m_refuse = new QPushButton(QStringLiteral("拒绝"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    decision->addWidget(new QLabel(QStringLiteral("备注:"), this));
    decision->addWidget(m_note, 1);
    decision->addWidget(m_pass);
    decision->addWidget(m_refuse);
    decision->addWidget(close);
    layout->addLayout(decision);
    resize(1240, 720);

    // Connected only now that the widgets are filled, since adding the first entry to a combo box
    // already signals a change and would start a refill before the table existed. The follower is
    // still missing here as well, and onDayChanged needs it.
    connect(m_desks, &QComboBox::currentIndexChanged, this, &CAlertConsoleDlg::onFilterChanged);
    connect(m_states, &QComboBox::currentIndexChanged, this, &CAlertConsoleDlg::onFilterChanged);
    connect(m_byDay, &QCheckBox::toggled, this, &CAlertConsoleDlg::onDayChanged);
    connect(m_day, &QDateEdit::dateChanged, this, &CAlertConsoleDlg::onDayChanged);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CAlertConsoleDlg::updateButtons);
    connect(m_pass, &QPushButton::clicked, this, [this] { decide(HitDecision::Verdict::Pass); });
    connect(m_refuse, &QPushButton::clicked, this, [this] { decide(HitDecision::Verdict::Refuse); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    updateButtons();
}

long long CAlertConsoleDlg::hitAt(int row) const
{
    // 0 means no hit: decide gives up on it, and refill takes it as nothing selected.
    const QTableWidgetItem* item = m_table->item(row, 0);
    return item ? item->data(kIdRole).toLongLong() : 0;
}

void CAlertConsoleDlg::onRows(const std::vector<AlertRow>& rows, bool whole)
{
    // A whole set replaces everything, so all cached pictures go; otherwise only those of the
    // arriving rows, whose photos may differ from the ones drawn earlier.
    if (whole)
        m_photos.clear();
    for (const AlertRow& row : rows)
        m_photos.remove(row.id);
    // Only the rows that Apply returns are announced, not everything the follower sent.
    for (const AlertRow& arrived : m_list.Apply(rows, whole))
        m_options.announce(arrived);
    refillDesks();
    refill();
}

void CAlertConsoleDlg::onLink(const StoreFailure& failure)
{
    // The follower reports a restored link through the same callback, as a failure that is ok;
    // clearing the style then removes the red of the outage.
    if (failure.ok()) {
        m_link->setText(QStringLiteral("数据库已连接"));
        m_link->setStyleSheet(QString());
        return;
    }
    m_link->setText(QStringLiteral("数据库离线（%1），正在重连；重连后补上期间的告警")
                        .arg(QString::fromUtf8(StoreProblemText(failure.problem))));
    m_link->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
}

void CAlertConsoleDlg::onFilterChanged()
{
    m_filter.deskId = m_desks->currentData().toString().toStdString();
    // The index is -1 when the box has no current entry; it is raised to 0, the entry for all
    // states.
    m_filter.state = static_cast<AlertFilter::State>(std::max(0, m_states->currentIndex()));
    refill();
}

void CAlertConsoleDlg::onDayChanged()
{
    // Both the check box and the date field lead here, so the day is worked out from the two
    // together; an unchecked box gives an empty day.
    m_day->setEnabled(m_byDay->isChecked());
    m_filter.day = m_byDay->isChecked() ? m_day->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString() : "";
    // The follower and the filter must be given the same day. The refill below shows what the list
    // already holds; rows the follower delivers later come in through onRows.
    m_follower->SetDay(m_filter.day);
    refill();
}

void CAlertConsoleDlg::refillDesks()
{
    // Remembered by id, not by position, because a new desk can shift the entries.
    const QString chosen = m_desks->currentData().toString();
    // Without this, clear and the first addItem would each run onFilterChanged, which would
    // overwrite the chosen desk in the filter and refill the table halfway through.
    const QSignalBlocker blocker(m_desks);
    m_desks->clear();
    m_desks->addItem(QStringLiteral("全部站点"), QString());
    for (const auto& [id, label] : m_list.Desks())
        m_desks->addItem(QStringFromGbk(label), QString::fromStdString(id));
    m_desks->setCurrentIndex(std::max(0, m_desks->findData(chosen)));
}

// Returns the hit's picture, composing and caching it on first use. The reference points into
// m_photos and should not be kept across a change to it; refill copies the pixmap into the cell at
// once. A sighting is 2 x 102 + 4 = 208 pixels wide, other hits 102. The canvas has the table's
// base colour, so the gap and a photo that cannot be decoded look like empty cell. The photos are
// drawn unscaled, and the painter is ended before the image is converted, so that all drawing is
// finished.
const QPixmap& CAlertConsoleDlg::photoOf(const AlertRow& row)
{
    if (const auto at = m_photos.constFind(row.id); at != m_photos.constEnd())
        return *at;
    // A sighting shows both reads' photos side by side, this desk's first.
    QImage both(row.sighting ? 2 * kPhotoWidth + kPhotoGap : kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    both.fill(palette().base().color());
    QPainter painter(&both);
    painter.drawImage(0, 0, PhotoImage(row.photo));
    if (row.sighting)
        painter.drawImage(kPhotoWidth + kPhotoGap, 0, PhotoImage(row.otherPhoto));
    painter.end();
    return *m_photos.insert(row.id, QPixmap::fromImage(both));
}

void CAlertConsoleDlg::refill()
{
    // The rows are about to be rebuilt, so the selection is carried over by hit id. If the filter
    // now hides that hit, no row is selected again and the buttons go off.
    const long long selected = m_table->currentRow() >= 0 ? hitAt(m_table->currentRow()) : 0;
    const std::vector<const AlertRow*> shown = m_list.Shown(m_filter, TodayText().toStdString());
    // Read once, so that all rows are worded against the same moment.
    const long long nowMs = QDateTime::currentMSecsSinceEpoch();
    // Keeps the selection signal from running updateButtons on a half-built table; the call at the
    // end makes up for it.
    const QSignalBlocker blocker(m_table);
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(shown.size()));
    int open = 0;
    for (size_t at = 0; at < shown.size(); ++at) {
        const AlertRow& row = *shown[at];
        // Counts only the rows that pass the filter, like the total beside it.
        open += row.decision.verdict == HitDecision::Verdict::Open ? 1 : 0;
        auto* photo = new QTableWidgetItem;
        photo->setData(Qt::DecorationRole, photoOf(row));
        photo->setData(kIdRole, row.id);
        m_table->setItem(static_cast<int>(at), 0, photo);
        const std::vector<QString> texts = AlertRowTexts(row, nowMs);
        // The texts start at column 1, since column 0 holds the photo.
        for (size_t column = 0; column < texts.size(); ++column)
            m_table->setItem(static_cast<int>(at), static_cast<int>(column) + 1, new QTableWidgetItem(texts[column]));
        if (row.id == selected)
            m_table->selectRow(static_cast<int>(at));
    }
    m_count->setText(QStringLiteral("共 %1 条，未处理 %2 条").arg(shown.size()).arg(open));
    m_table->resizeColumnsToContents();
    updateButtons();
}

void CAlertConsoleDlg::updateButtons()
{
    const int row = m_table->currentRow();
    // A row can stay current after it has been deselected, so both are checked; otherwise a
    // decision could go to a hit that is no longer highlighted.
    const AlertRow* hit = row >= 0 && m_table->item(row, 0) && m_table->item(row, 0)->isSelected()
                              ? m_list.Find(hitAt(row))
                              : nullptr;
    // Buttons are live only for an open hit, so one already decided cannot be decided again from
    // here.
    const bool open = hit && hit->decision.verdict == HitDecision::Verdict::Open;
    m_pass->setEnabled(open);
    m_refuse->setEnabled(open);
}

void CAlertConsoleDlg::decide(HitDecision::Verdict verdict)
{
    const int row = m_table->currentRow();
    const long long id = row >= 0 ? hitAt(row) : 0;
    if (id == 0)
        return;
    const std::string note = GbkFromQString(m_note->text());
    // Switched off at once so that a double click does not send the decision twice. The answer
    // brings them back through updateButtons, directly after a failure and by way of refill
    // otherwise.
    m_pass->setEnabled(false);
    m_refuse->setEnabled(false);
    // The job gets copies of the desk, id, verdict and note, so it does not read the dialog while
    // it runs.
    m_worker.run<DecideAnswer>(
        [desk = m_desk, id, verdict, note](PgConnection& connection) {
            return DecideAlert(connection, desk, id, verdict, note);
        },
        [this, id](const StoreAnswer<DecideAnswer>& answer) {
            // No value means the database work failed. The list is left as it was and the note
            // stays in its field, so the operator can try again.
            if (!answer.value) {
                ShowMessageBox(this, QStringLiteral("处理未能保存：%1").arg(QString::fromUtf8(StoreProblemText(answer.failure.problem))),
                               windowTitle(), MsgIcon::Warning);
                updateButtons();
                return;
            }
            // Someone else decided first: the answer then carries the decision that stands, which
            // is shown, and the typed note is kept.
            if (!answer.value->decided)
                ShowMessageBox(this, QStringLiteral("此告警已由他人处理：%1")
                                         .arg(AlertDecisionText(answer.value->decision, QDateTime::currentMSecsSinceEpoch())),
                               windowTitle(), MsgIcon::Information);
            else
                m_note->clear();
            // In both cases the standing decision is entered without waiting for the follower. The
            // hit is looked up again because the list may have changed while the job ran, and it
            // is copied because held points into the list that Apply alters. What Apply returns is
            // ignored, so nothing is announced.
            if (const AlertRow* held = m_list.Find(id)) {
                AlertRow decided = *held;
                decided.decision = answer.value->decision;
                m_list.Apply({decided}, false);
            }
            refill();
        });
}
