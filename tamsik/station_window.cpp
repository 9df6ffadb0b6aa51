// The main window: building it, painting the card face, the timer, the commands and the
// worker's queued calls.
#include "tamsik/station_window.h"

#include "common/gate/card_detail_geometry.h"
#include "common/face/card_face.h"
#include "common/face/card_print.h"
#include "tamsik/companion_launch.h"
#include "common/gate/face_drag.h"
#include "platform/gbk.h"
#include "tamsik/help_file.h"
#include "tamsik/idle_tick.h"
#include "common/gate/msgbox.h"
#include "assets/resources.h"
#include "common/record/settings.h"
#include "tamsik/station_geometry.h"
#include "tamsik/store_line.h"
#include "tamsik/settings_save.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct ToolbarButton {
    int command;
    const char* tooltip;  // the string table's text
    const char* shortcut; // the key that gives the command without a mouse, as Qt names it
    bool inMenu;          // offered in the context menu too (配置 and 退出 have items of their own)
};

// Enter and Esc are the dialog's own keys; the others are window shortcuts.
const ToolbarButton kToolbarButtons[] = {
    {kIdTbBlacklist, "黑名单", "Ctrl+B", true}, {kIdTbQuery, "查询", "Ctrl+F", true},
    {kIdTbConfig, "配置", "Enter", false},      {kIdTbMinimize, "最小化", "Ctrl+M", true},
    {kIdTbPrint, "打印", "Ctrl+P", true},       {kIdTbExit, "退出", "Esc", false},
};

constexpr int kToolButtonSize = 39;

QImage LoadPicture(const char* gbkPath, const QSize& scaledTo = {})
{
    QImage picture(QString::fromStdString(PathFromGbk(gbkPath).string()));
    if (picture.isNull() || scaledTo.isEmpty())
        return picture;
    return picture.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

CTamsikDlg::CTamsikDlg(const ReaderInterface& reader, StationWindowOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_reader(reader),
      m_nTickMs(options.tickMs),
      m_szReaderFault(std::move(options.readerFault)),
      m_storeLine(std::move(options.storeLine)),
      m_archived(std::move(options.archived)),
      m_nWarningRepeatMs(options.warningRepeatMs),
      m_nKeyGuardMs(options.keyGuardMs),
      m_listed(std::move(options.listed)),
      m_hitLine(std::move(options.hitLine))
{
    setWindowTitle(QStringLiteral("居民身份证阅读器"));
    setWindowIcon(ResourceIcon(kIconApp));
    m_timer.setInterval(m_nTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CTamsikDlg::OnTimer);
    m_timer.start();
    m_hitTimer.setInterval(options.hitLineMs);
    connect(&m_hitTimer, &QTimer::timeout, this, &CTamsikDlg::RefreshWarningHit);
    BuildToolbar();
    new FaceDrag(this); // a drag anywhere on the face moves the window, as a caption would

    CopyGbk(m_szBackgroundPath, sizeof m_szBackgroundPath, GetBgBmp());
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_nSizeMode = SizeModeForScreenWidth(screen ? screen->geometry().width() : 0);
    move(0, 0);
    ApplySizeMode(m_nSizeMode);
    m_bSound = GetSound();
    if (GetLoadLast() != 0)
        LoadLastRead();

    // A site's layout file with mistakes says so until the first card is read.
    const std::string layoutProblem = CardLayoutProblemText();
    CopyGbk(m_display.m_szStatus, kStatusSize,
            !m_szReaderFault.empty() ? m_szReaderFault
            : !layoutProblem.empty() ? layoutProblem
                                     : GbkFromUtf8("正在初始化..."));
    RefreshStoreLine();
    StartWorker();
}

CTamsikDlg::~CTamsikDlg()
{
    StopWorker();
}

void CTamsikDlg::BuildToolbar()
{
    m_wndToolBar = new QWidget(this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setProperty("controlId", kIdToolbar);
    auto* row = new QHBoxLayout(m_wndToolBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const ToolbarButton& button : kToolbarButtons) {
        auto* tool = new QToolButton(m_wndToolBar);
        tool->setObjectName(QString::number(button.command));
        tool->setIcon(ResourceIcon(button.command));
        tool->setIconSize(QSize(32, 32));
        tool->setFixedSize(kToolButtonSize, kToolButtonSize);
        tool->setAutoRaise(true);
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(button.tooltip), button.shortcut));
        connect(tool, &QToolButton::clicked, this, [this, id = button.command] { OnCommand(id); });
        row->addWidget(tool);
        if (!button.inMenu)
            continue;
        auto* action = new QAction(QString::fromUtf8(button.tooltip), this);
        action->setData(button.command);
        action->setShortcut(QKeySequence(QString::fromLatin1(button.shortcut)));
        connect(action, &QAction::triggered, this, [this, id = button.command] { OnCommand(id); });
        addAction(action); // the shortcut works while the window is active
        m_toolbarActions.append(action);
    }
}

void CTamsikDlg::LoadLastRead()
{
    const std::string savePath = GetSavePath();
    std::lock_guard guard(m_display.m_lock);
    LoadBaseMessageFile(m_display.m_record, (savePath + "basemsg.txt").c_str());
    CopyGbk(m_display.m_record.photoPath, sizeof m_display.m_record.photoPath, savePath + "image.bmp");
    m_hPhoto = LoadPicture(m_display.m_record.photoPath);
}

void CTamsikDlg::LoadBackground()
{
    m_hBackground = LoadPicture(m_szBackgroundPath, ClientRectOf(size()).size());
}

// Resizes keeping the top-left corner, outlines the window anew, reloads the background
// at the new size and centres the window.
void CTamsikDlg::ApplySizeMode(int mode)
{
    m_nSizeMode = mode;
    setFixedSize(WindowSizeOfMode(mode));
    setMask(RoundedWindowRegion(size()));
    LoadBackground();
    CentreOnScreen();
    update();
}

void CTamsikDlg::CentreOnScreen()
{
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        move(CenteredTopLeft(available, size(), available));
    }
}

void CTamsikDlg::StartWorker()
{
    if (!m_szReaderFault.empty())
        return;
    m_worker.Start(ReadCycleContext{.reader = &m_reader, .display = &m_display, .window = this, .archived = m_archived,
                                    .warningRepeatMs = m_nWarningRepeatMs, .listed = m_listed});
}

void CTamsikDlg::StopWorker()
{
    m_worker.Stop();
}

void CTamsikDlg::done(int result)
{
    CloseWarning();
    StopWorker();
    m_timer.stop();
    ShowMissedWarnings();
    QDialog::done(result);
}

// A read that ended while the worker was being stopped (Esc as a card came) may have
// asked for a warning that nobody waits for any more: it is shown all the same, once, so
// no listed holder passes unseen.
void CTamsikDlg::ShowMissedWarnings()
{
    QCoreApplication::sendPostedEvents(m_fromWorker, QEvent::MetaCall);
    const std::vector<MessageBoxCall> missed = std::exchange(m_missedWarnings, {});
    for (const MessageBoxCall& box : missed)
        ShowMessageBox(this, box.text, box.caption, box.icon, box.buttons);
}

void CTamsikDlg::OnCommand(int id)
{
    switch (id) {
    // A companion that cannot be started is not reported: nothing happens, as designed.
    case kIdTbBlacklist: LaunchCompanion(kBlacklistProgram); break;
    case kIdTbQuery: LaunchCompanion(kViewerProgram); break;
    case kIdTbConfig:
    case kIdMenuConfig: done(QDialog::Accepted); break;
    case kIdTbMinimize: showMinimized(); break;
    case kIdTbPrint: Print(); break;
    case kIdTbExit:
    case kIdMenuExit: done(QDialog::Rejected); break;
    case kIdHelpFaq: OpenHelpFile(); break;
    case kIdSound: ToggleSound(); break;
    case kIdViewLarge: ApplySizeMode(kSizeModeLarge); break;
    case kIdViewMedium: ApplySizeMode(kSizeModeMedium); break;
    case kIdViewSmall: ApplySizeMode(kSizeModeSmall); break;
    default: break;
    }
}

void CTamsikDlg::ToggleSound()
{
    m_bSound = m_bSound == 1 ? 0 : 1;
    SetSound(m_bSound);
    SaveSettingsOrTell(this); // told; the switch holds until the program ends

}

void CTamsikDlg::Print()
{
    CloseWarning();
    StopWorker();
    m_timer.stop();
    ShowMissedWarnings();
    const IdentityRecord last = LastReadRecord(); // all empty when nothing was read yet
    const QString failure = PrintRecord(this, last);
    if (!failure.isEmpty()) {
        QRect area;
        {
            std::lock_guard guard(m_display.m_lock);
            CopyGbk(m_display.m_szStatus, kStatusSize, GbkFromQString(failure));
            area = m_display.m_rcStatus;
        }
        Invalidate(area);
    }
    m_timer.start(m_nTickMs);
    StartWorker();
}

QMenu* CTamsikDlg::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    const auto item = [this](QMenu* into, const char* text, int id, bool checked = false, bool checkable = false) {
        QAction* action = into->addAction(QString::fromUtf8(text), this, [this, id] { OnCommand(id); });
        action->setData(id);
        action->setCheckable(checkable);
        action->setChecked(checked);
    };
    QMenu* view = menu->addMenu(QStringLiteral("查看"));
    item(view, "大尺寸", kIdViewLarge, m_nSizeMode == kSizeModeLarge, true);
    item(view, "中尺寸", kIdViewMedium, m_nSizeMode == kSizeModeMedium, true);
    item(view, "小尺寸", kIdViewSmall, m_nSizeMode == kSizeModeSmall, true);
    item(menu, "声效", kIdSound, m_bSound == 1, true);
    menu->addSeparator();
    menu->addActions(m_toolbarActions); // the toolbar's commands with their shortcuts
    menu->addSeparator();
    item(menu, "配置\tEnter", kIdMenuConfig);
    menu->addSeparator();
    item(menu, "帮助", kIdHelpFaq);
    menu->addSeparator();
    item(menu, "退出\tEsc", kIdMenuExit);
    return menu;
}

void CTamsikDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CTamsikDlg::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((enter || event->key() == Qt::Key_Escape) && KeyMeantForAWarning(*event)) {
        event->accept();
        return;
    }
    if (enter) {
        OnCommand(kIdTbConfig);
        return;
    }
    // Shift+F10 opens the context menu as the Menu key does, above the toolbar.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        const QPoint at = m_wndToolBar->geometry().topLeft();
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, mapToGlobal(at));
        contextMenuEvent(&menuEvent);
        return;
    }
    QDialog::keyPressEvent(event); // Escape ends the window with Rejected
}

// While the warning is open the keyboard belongs to it: the window passes on its activation
// (a click on the face, a restore from the task bar) so Enter and Esc reach the warning.
void CTamsikDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && WarningOpen())
        AskForAttention();
}

void CTamsikDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_wndToolBar) {
        const QRect client = ClientRectOf(size());
        m_wndToolBar->setGeometry(ToolbarRect(client.size()).translated(client.topLeft()));
    }
}

void CTamsikDlg::paintEvent(QPaintEvent* event)
{
    IdentityRecord record;
    char status[kStatusSize];
    bool blacklisted;
    {
        std::lock_guard guard(m_display.m_lock);
        record = m_display.m_record;
        std::memcpy(status, m_display.m_szStatus, sizeof status);
        blacklisted = m_display.m_bBlacklisted != 0;
    }
    QPainter painter(this);
    // The border: the system's window-frame colour, one pixel wide.
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The face is laid out in the client area, in client coordinates.
    const QRect client = ClientRectOf(size());
    painter.translate(client.topLeft());
    const CardFaceAreas areas = DrawCardFace(
        painter, QRect(QPoint(0, 0), client.size()), record, m_hBackground.isNull() ? nullptr : &m_hBackground,
        m_hPhoto.isNull() ? nullptr : &m_hPhoto, blacklisted, status, CardFaceVariant::Station,
        ToolbarRect(client.size()));
    DrawStoreLine(painter, client.size(), m_szStoreLine);
    {
        std::lock_guard guard(m_display.m_lock);
        m_display.m_rcStatus = areas.statusArea;
        m_display.m_rcCard = areas.cardArea;
    }
    // The reader repaints only the card area; the headline above it names the card's kind
    // and follows here once the kind shown changes.
    const QRect headline = areas.headlineArea.translated(client.topLeft());
    if (event->rect().contains(headline))
        m_cHeadlineKind = record.cardKind;
    else if (record.cardKind != m_cHeadlineKind)
        update(headline);
}

void CTamsikDlg::RefreshStoreLine()
{
    if (!m_storeLine)
        return;
    const QString line = QString::fromStdString(m_storeLine());
    if (line == m_szStoreLine)
        return;
    m_szStoreLine = line;
    const QRect client = ClientRectOf(size());
    update(StoreLineRect(client.size()).translated(client.topLeft()));
}

void CTamsikDlg::OnTimer()
{
    RefreshStoreLine();
    m_keeper.Tick(GetLocalTime());
    const IdleTickResult tick = OnIdleTick(m_display, GetReservedTime(), GetClear(), IdleHold{InUse(), WarningOpen()});
    if (tick.minimise)
        showMinimized();
    if (tick.cleared) {
        m_hPhoto = QImage();
        update();
    }
}

void CTamsikDlg::OnCardFound()
{
    m_hPhoto = QImage();
}

void CTamsikDlg::OnCardRead()
{
    char photoPath[sizeof(IdentityRecord::photoPath)];
    {
        std::lock_guard guard(m_display.m_lock);
        std::memcpy(photoPath, m_display.m_record.photoPath, sizeof photoPath);
    }
    m_hPhoto = LoadPicture(photoPath);
}

IdentityRecord CTamsikDlg::ShownRecord()
{
    std::lock_guard guard(m_display.m_lock);
    return m_display.m_record;
}

QByteArray CTamsikDlg::StatusText()
{
    std::lock_guard guard(m_display.m_lock);
    return QByteArray(m_display.m_szStatus);
}

void CTamsikDlg::PostCardFound()
{
    m_fromWorker->Post([this] { OnCardFound(); });
}

void CTamsikDlg::PostCardRead()
{
    m_fromWorker->Post([this] { OnCardRead(); });
}

void CTamsikDlg::Invalidate(const QRect& area)
{
    // Before the first paint the areas are still empty: then the whole window is due, or
    // a card read before the window was first painted would never be shown.
    m_fromWorker->Post([this, area] {
        if (area.isEmpty())
            update();
        else
            update(area.translated(ClientRectOf(size()).topLeft()));
    });
}

void CTamsikDlg::Restore()
{
    m_fromWorker->Post([this] {
        if (isMinimized())
            showNormal();
    });
}

void CTamsikDlg::ShowWarning(const MessageBoxCall& box, std::function<void()> onClosed)
{
    m_fromWorker->Post(
        [this, box, onClosed = std::move(onClosed)] {
            // A warning that arrives once the worker has been stopped (the window is being
            // left or prints) has nobody waiting for it.
            if (m_worker.State() != kReadRunning) {
                m_missedWarnings.push_back(box);
                onClosed();
                return;
            }
            // The window's own box: the window's modal loop lets it take input, and it
            // stands above the window.
            m_warning = ShowMessageBoxModeless(this, box, [this, onClosed] {
                m_warningClosed.start();
                onClosed();
            });
            PlaceWarning();
            m_bWarningListed = box.text == BlacklistWarningText();
            if (m_hitLine && m_bWarningListed) {
                RefreshWarningHit();
                m_hitTimer.start();
            }
        });
}

// The warning says whether security has been told of its holder, and what it decided.
void CTamsikDlg::RefreshWarningHit()
{
    if (!WarningOpen() || !m_bWarningListed) {
        m_hitTimer.stop();
        return;
    }
    // A box grown by a line stays clear of the face's text.
    if (SetBoxDetail(m_warning, QString::fromStdString(m_hitLine())))
        PlaceWarning();
}

// Clear of the holder's name, nation and address on the face; the frame the window
// manager adds is allowed for by its title bar's usual height where it is not known yet.
void CTamsikDlg::PlaceWarning()
{
    if (!m_warning || !screen())
        return;
    constexpr int kFrameAllowance = 40;
    const QRect frame = m_warning->frameGeometry();
    const QSize size = frame.size() == m_warning->size()
                           ? m_warning->size() + QSize(kFrameAllowance / 4, kFrameAllowance)
                           : frame.size();
    const QPoint at = WarningTopLeft(frameGeometry(), size, screen()->availableGeometry());
    m_warning->move(at);
}

void CTamsikDlg::AskForAttention()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (WarningOpen())
                BringBoxForward(m_warning);
        },
        Qt::QueuedConnection);
}

// A key that repeats, or comes within the guard time after a warning closed, was pressed
// for the warning: the operator pressed twice, or held the key.
bool CTamsikDlg::KeyMeantForAWarning(const QKeyEvent& event) const
{
    return event.isAutoRepeat() || (m_warningClosed.isValid() && m_warningClosed.elapsed() < m_nKeyGuardMs);
}

bool CTamsikDlg::WarningOpen() const
{
    return m_warning && m_warning->isVisible();
}

// Closing the box tells the worker, which then polls on.
void CTamsikDlg::CloseWarning()
{
    if (m_warning)
        m_warning->close();
}

// A menu or a dialog of the window is open: the operator is using the station.
bool CTamsikDlg::InUse() const
{
    if (QApplication::activePopupWidget())
        return true;
    const QList<QDialog*> dialogs = findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) { return dialog->isVisible(); });
}
