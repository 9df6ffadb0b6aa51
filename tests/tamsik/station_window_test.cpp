// The main window on the simulated reader: status line, the card face after a read, the
// archive, the timed clear, the size modes, the menu and the way out.
#include "common/face/card_face_layout.h"
#include "platform/files.h"
#include "common/face/card_kind_face.h"
#include "tamsik/read_cycle_texts.h"
#include "common/gate/msgbox.h"
#include "number_ink.h"
#include "common/face/card_print.h"
#include "simulated_reader.h"
#include "tamsik/read_cycle.h"
#include "common/record/settings.h"
#include "station_folder.h"
#include "tamsik/station_geometry.h"
#include "tamsik/station_window.h"
#include "temp_dir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

const std::string kReadOk = GbkFromUtf8("读卡成功! 请放下一张卡...");

class StationWindowTest : public ::testing::Test {
protected:
    // Settings, the demo card on the reader (unless readerIni says otherwise) and the
    // window, shown and reading.
    void Open(const std::string& settings, const std::string& readerIni, int tickMs = 1000, int keyGuardMs = 1000)
    {
        // One window at a time, as the station has it: the old one (and its worker) goes first.
        m_window.reset();
        WriteSettingsFile(settings);
        LoadSettings();
        SetSound(0);
        PrepareReader(readerIni);
        StationWindowOptions options{tickMs, {}};
        options.keyGuardMs = keyGuardMs;
        m_window = std::make_unique<CTamsikDlg>(SimulatedReader(), options);
        m_window->show();
    }

    bool StatusBecomes(const std::string& gbk)
    {
        return WaitUntil([&] { return m_window->StatusText().toStdString() == gbk; });
    }

    std::string ShownName() { return m_window->ShownRecord().name; }

    TempDir m_dir{true};
    std::unique_ptr<CTamsikDlg> m_window;
};

TEST_F(StationWindowTest, StatusLineFollowsTheReader)
{
    Open("", "Attached=0\n");
    EXPECT_TRUE(StatusBecomes(GbkFromUtf8("连接 COM1 端口失败")));
    SetReaderIni("Attached=1\n");
    EXPECT_TRUE(StatusBecomes(GbkFromUtf8("请放卡...")));
    EXPECT_EQ(ShownName(), "");
}

// A site's layout file with mistakes says so on the status line, and keeps saying so
// while no card comes; the first read takes its place.
TEST_F(StationWindowTest, LayoutFileMistakesStayOnTheStatusLineUntilARead)
{
    ASSERT_TRUE(WriteFileAtomic("CardLayout.ini", "[I]\r\nIdNumber=99999999999,30\r\nBogus=1,2\r\n"));
    testing::internal::CaptureStderr();
    Open("", "Attached=1\n");
    const std::string path = m_dir.dir() + "CardLayout.ini";
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(written.starts_with(path + ": [I] IdNumber=99999999999,30: 偏移和长度应为整数，且不超过 256，未采用\n" +
                                    path + ": [I] Bogus=1,2: 不认识的键，未采用\n"))
        << written;
    const std::string problem = GbkFromUtf8(
        "CardLayout.ini [I] IdNumber: 偏移和长度应为整数，且不超过 256，未采用（共 2 处）");
    EXPECT_EQ(m_window->StatusText().toStdString(), problem);
    EXPECT_FALSE(WaitUntil([&] { return m_window->StatusText().toStdString() != problem; }, 1200));
    SetReaderIni(std::string("Card=") + kDemoCard + "\n");
    EXPECT_TRUE(StatusBecomes(kReadOk));
}

// Every status text of the station stays whole beside the toolbar in every size: wrapped
// onto the lines it needs at two thirds of the value font or more.
TEST(StatusTexts, EveryTextIsWholeAtEverySize)
{
    TempDir dir(true);
    ASSERT_TRUE(WriteFileAtomic("CardLayout.ini", "[Z]\r\nIdNumber=1\r\n[I]\r\nEnglishName=0,130\r\n"));
    std::vector<std::string> texts = {
        ConnectFailureText(1, 0), ConnectFailureText(1009, 1), WriteFailedText("basemsg.txt"), UnknownCardText('Q'),
        ArchiveFailedText(), EmptyCardText(), SaveFolderBusyText(), CreateFolderFailedText(), PlaceCardText(),
        ReadingText(), ReadOkText(), ReadingPausedText(), GbkFromUtf8("正在初始化..."), CardLayoutProblemText(),
        GbkFromUtf8("libsdtapi.so 缺少函数 SDT_ReadBaseMsg")};
    for (const int code : {0, -1, -2, -3, -4, -6, 99})
        texts.push_back(PhotoDecodeMessage(code));
    for (const int mode : {kSizeModeSmall, kSizeModeMedium, kSizeModeLarge}) {
        const QSize client = ClientRectOf(WindowSizeOfMode(mode)).size();
        const CardFaceLayout layout = ComputeCardFaceLayout(client.width(), client.height());
        QRect room = layout.status.rect;
        room.setRight(ToolbarRect(client).left() - 1);
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::to_string(mode) + " " + Utf8FromGbk(text));
            ASSERT_LT(text.size(), static_cast<size_t>(kStatusSize));
            EXPECT_TRUE(TextFitsAt(QStringFromGbk(text), room.size(), SmallestFittedHeight(layout.valueHeight)));
        }
    }
}

TEST_F(StationWindowTest, ReadCardIsShownWithItsPhotoAndArchived)
{
    Open("[Save]\nAutoSave=1\n", std::string("Card=") + kDemoCard + "\n");
    ASSERT_TRUE(StatusBecomes(kReadOk));
    ASSERT_TRUE(WaitUntil([&] { return ShownName() == GbkFromUtf8("陈晓") && !m_window->Photo().isNull(); }));
    EXPECT_EQ(m_window->Photo().size(), QSize(102, 126));
    EXPECT_STREQ(m_window->ShownRecord().idNumber, kDemoIdNumber);
    EXPECT_STREQ(LastReadRecord().idNumber, kDemoIdNumber);
    const std::string saveFolder = GetSavePath();
    EXPECT_TRUE(WaitUntil([&] {
        return FileExists(saveFolder + "persons.txt") &&
               FileExists(saveFolder + "P" + kDemoIdNumber + "_00001.bmp");
    }));

    // The face paints the photo into its photo box.
    const QImage face = m_window->grab().toImage();
    const QRect photoBox = ComputeCardFaceLayout(face.width(), face.height()).photoBox;
    std::set<QRgb> colours;
    for (int y = photoBox.top(); y < photoBox.bottom(); y += 4)
        for (int x = photoBox.left(); x < photoBox.right(); x += 4)
            colours.insert(face.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The worker copies the area to repaint under the lock; before the first paint it is
// empty, and a read made then must still reach the screen.
TEST_F(StationWindowTest, AnEmptyAreaFromBeforeTheFirstPaintRepaintsTheWindow)
{
    Open("", "Attached=0\n");
    PaintCounter counter;
    m_window->installEventFilter(&counter);
    ASSERT_TRUE(StatusBecomes(GbkFromUtf8("连接 COM1 端口失败")));
    ASSERT_TRUE(WaitUntil([&] { return counter.paints > 0; }));
    WaitUntil([] { return false; }, 50); // let pending repaints land
    counter.paints = 0;
    m_window->Invalidate(QRect());
    EXPECT_TRUE(WaitUntil([&] { return counter.paints > 0; }, 1000));
}

// The last read shown at start (LoadLast) on a reader that is not attached, so only the
// timer can change the card on display; the timer ticks every 10 ms.
TEST_F(StationWindowTest, TimedClearBlanksTheCardAfterTwentyTicksOnlyWhenSwitchedOn)
{
    for (const int clear : {1, 0}) {
        SCOPED_TRACE(clear);
        CreateOneDirectory("bmp");
        PrepareReader("Attached=0\n");
        CopyFileReplace(std::string("reader-sim/cards/") + kDemoCard + ".msg", "bmp/basemsg.txt");
        Open("[Display]\nLoadLast=1\nClear=" + std::to_string(clear) + "\n", "Attached=0\n", 10);
        ASSERT_NE(ShownName(), "");
        // Forty ticks: twice the clearing time.
        EXPECT_EQ(WaitUntil([&] { return ShownName().empty() && m_window->Photo().isNull(); }, 400), clear == 1);
    }
}

TEST_F(StationWindowTest, SizeCommandsResizeAndMoveTheToolbar)
{
    Open("", "");
    EXPECT_EQ(m_window->size(), WindowSizeOfMode(m_window->SizeMode()));
    const std::pair<int, QSize> cases[] = {
        {kIdViewSmall, {456, 336}}, {kIdViewLarge, {912, 672}}, {kIdViewMedium, {684, 504}}};
    for (const auto& [command, size] : cases) {
        m_window->OnCommand(command);
        EXPECT_EQ(m_window->size(), size);
        const QWidget* toolbar = m_window->findChild<QWidget*>("toolbar");
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbar->geometry(), ToolbarRect(size - QSize(2, 2)).translated(1, 1));
    }
}

TEST_F(StationWindowTest, MenuChecksSizeAndSoundAndTheSoundSwitchIsSaved)
{
    Open("", "");
    m_window->OnCommand(kIdViewSmall);
    const auto checkedIds = [&] {
        std::unique_ptr<QMenu> menu(m_window->BuildContextMenu());
        std::set<int> ids;
        QList<QAction*> actions = menu->actions();
        actions += actions.front()->menu()->actions();
        for (const QAction* action : actions) {
            if (action->isChecked())
                ids.insert(action->data().toInt());
        }
        return ids;
    };
    EXPECT_EQ(checkedIds(), std::set<int>{kIdViewSmall}); // the sound is off

    m_window->OnCommand(kIdSound);
    EXPECT_EQ(checkedIds(), (std::set<int>{kIdViewSmall, kIdSound}));
    EXPECT_EQ(SettingsFileInt("Display", "Sound"), 1);
}

// The sound switch on a read-only "Vossa.ini": a box says it was not written; the switch
// holds until the program ends.
TEST_F(StationWindowTest, ASoundSwitchThatCannotBeWrittenIsTold)
{
    std::vector<QString> told;
    SetMessageBoxHandler([&](const MessageBoxCall& box) {
        told.push_back(box.text);
        return MsgAnswer::Ok;
    });
    Open("[Display]\nSound=0\n", "");
    std::filesystem::permissions("Vossa.ini", std::filesystem::perms(0444));
    m_window->OnCommand(kIdSound);
    SetMessageBoxHandler({});
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("无法写入设置文件 Vossa.ini，更改的设置在下次启动时不会保留。")});
    EXPECT_EQ(GetSound(), 1);
    EXPECT_EQ(SettingsFileInt("Display", "Sound"), 0);
}

TEST_F(StationWindowTest, EnterReturnsToTheConfigurationWithTheWorkerStopped)
{
    Open("", "");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window.get(), &enter);
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_EQ(m_window->WorkerState(), kReadStopped);

    Open("", "");
    m_window->OnCommand(kIdTbExit);
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
    EXPECT_EQ(m_window->WorkerState(), kReadStopped);
}

TEST_F(StationWindowTest, PrintingStopsTheWorkerAndStartsItAgain)
{
    Open("", "");
    int stateWhilePrinting = -1;
    SetPrintDialogHook([&](QPrinter&, QWidget*) {
        stateWhilePrinting = m_window->WorkerState();
        return false; // the operator cancels
    });
    m_window->OnCommand(kIdTbPrint);
    SetPrintDialogHook({});
    EXPECT_EQ(stateWhilePrinting, kReadStopped);
    EXPECT_EQ(m_window->WorkerState(), kReadRunning);
    EXPECT_TRUE(StatusBecomes(GbkFromUtf8("请放卡...")));
}

// The listed holder's warning belongs to the window: the window's own modal loop lets it take
// input and the window manager keeps it on top. While it is open the card stays shown
// (ticks of 10 ms); once it is closed the timed clear runs again.
class ListedHolderTest : public StationWindowTest {
protected:
    void OpenOnListedHolder(int keyGuardMs = 1000)
    {
        WriteIniFile("blacklist.txt", "[BlackList]\n" + std::string(kDemoIdNumber) + "=2026-01-01 08:00:00 ; " +
                                          GbkFromUtf8("公安协查") + "\n");
        Open("[Display]\nClear=1\n", std::string("Card=") + kDemoCard + "\n", 10, keyGuardMs);
        ASSERT_TRUE(WaitUntil([&] {
            m_warning = m_window->findChild<QMessageBox*>();
            return m_warning && m_warning->isVisible();
        }));
    }

    QPointer<QMessageBox> m_warning;
};

TEST_F(ListedHolderTest, WarningIsTheWindowsOwnAndKeepsTheCardUntilClosed)
{
    OpenOnListedHolder();
    EXPECT_EQ(m_warning->text(), QStringLiteral("此人已被列入黑名单。"));
    EXPECT_EQ(m_warning->parentWidget(), m_window.get());
    EXPECT_TRUE(m_warning->isWindow());
    WaitUntil([] { return false; }, 400); // forty ticks, twice the clearing time
    EXPECT_EQ(ShownName(), GbkFromUtf8("陈晓"));

    m_warning->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitUntil([&] { return ShownName().empty(); }, 1000));
    EXPECT_EQ(m_window->WorkerState(), kReadRunning);
}

// Enter and Esc that come just after the warning closed, or as a key's repeat, were meant
// for the warning: the station stays, reading; after the guard time Enter is its own again.
TEST_F(ListedHolderTest, EnterAndEscJustAfterTheWarningLeaveTheStationReading)
{
    OpenOnListedHolder(300);
    m_warning->button(QMessageBox::Ok)->click();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &press);
    }
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->WorkerState(), kReadRunning);
    WaitUntil([] { return false; }, 350);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(m_window.get(), &repeated);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(m_window->WorkerState(), kReadRunning);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_EQ(m_window->WorkerState(), kReadStopped);
}

// Esc as a listed holder's card comes: the read asked for its warning while the station was
// being left, and nobody waits for it any more. It is shown all the same before the
// station ends, not lost.
TEST_F(StationWindowTest, AWarningAskedForWhileLeavingIsStillShown)
{
    std::vector<QString> shown;
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        shown.push_back(call.text);
        return MsgAnswer::Ok;
    });
    Open("", "");
    bool closed = false;
    m_window->ShowWarning({QStringLiteral("此人已被列入黑名单。"), QStringLiteral("Tamsik"), MsgIcon::Error, MsgButtons::Ok},
                          [&] { closed = true; });
    m_window->OnCommand(kIdTbExit);
    SetMessageBoxHandler({});
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("此人已被列入黑名单。")});
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
}

// 退出, 配置 and print each close an open warning and stop the worker without hanging.
class LeavingWithWarningTest : public ListedHolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeavingWithWarningTest, ClosesTheWarning)
{
    SetPrintDialogHook([](QPrinter&, QWidget*) { return false; });
    OpenOnListedHolder();
    m_window->OnCommand(GetParam());
    EXPECT_TRUE(WaitUntil([&] { return !m_warning || !m_warning->isVisible(); }, 1000));
    // Printing starts the worker again; the window's end stops it and waits for it.
    EXPECT_EQ(m_window->WorkerState(), GetParam() == kIdTbPrint ? kReadRunning : kReadStopped);
    m_window.reset();
    SetPrintDialogHook({});
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LeavingWithWarningTest, ::testing::Values(kIdTbExit, kIdTbConfig, kIdTbPrint));

// With ReservedTime, an open menu of the window counts as use: no minimise under it.
TEST_F(StationWindowTest, AnOpenMenuHoldsTheIdleMinimise)
{
    Open("[Display]\nReservedTime=2\n", "", 10);
    std::unique_ptr<QMenu> menu(m_window->BuildContextMenu());
    menu->popup(m_window->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    WaitUntil([] { return false; }, 200); // ten times the ReservedTime
    EXPECT_FALSE(m_window->isMinimized());
    menu->close();
    EXPECT_TRUE(WaitUntil([&] { return m_window->isMinimized(); }, 1000));
}

TEST_F(StationWindowTest, LoadLastShowsTheLastReadCardAtStart)
{
    Open("[Save]\nAutoSave=0\n", std::string("Card=") + kDemoCard + "\n");
    ASSERT_TRUE(StatusBecomes(kReadOk));
    m_window.reset();

    // A reader with no card: the status line says so at the first poll, under the card.
    WriteSettingsFile("[Display]\nLoadLast=1\n");
    LoadSettings();
    SetReaderIni("");
    m_window = std::make_unique<CTamsikDlg>(SimulatedReader());
    EXPECT_EQ(std::string(m_window->ShownRecord().name).rfind(GbkFromUtf8("陈晓"), 0), 0u); // kept untrimmed
    EXPECT_FALSE(m_window->Photo().isNull());
    EXPECT_TRUE(StatusBecomes(GbkFromUtf8("请放卡...")));
    EXPECT_NE(ShownName(), "");
}

// Each size mode in rendered pixels: a black one-pixel border, the face laid out in the
// client inside it, the photo exactly in its box and the ID number's ink ending before it.
TEST_F(StationWindowTest, FaceIsLaidOutInTheClientInsideAOnePixelBorder)
{
    constexpr QRgb kRed = 0xFFFF0000;
    CreateOneDirectory("bmp");
    PrepareReader("Attached=0\n");
    CopyFileReplace(std::string("reader-sim/cards/") + kDemoCard + ".msg", "bmp/basemsg.txt");
    QImage red(102, 126, QImage::Format_RGB32);
    red.fill(kRed);
    ASSERT_TRUE(red.save(QStringLiteral("bmp/image.bmp"), "BMP"));
    Open("[Display]\nLoadLast=1\n", "Attached=0\n");

    struct Case {
        int command;
        QSize client;
    };
    for (const Case& c : {Case{kIdViewSmall, {454, 334}}, Case{kIdViewMedium, {682, 502}}, Case{kIdViewLarge, {910, 670}}}) {
        SCOPED_TRACE(c.command);
        m_window->OnCommand(c.command);
        const QImage shot = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int w = shot.width(), h = shot.height();
        ASSERT_EQ(QSize(w, h), c.client + QSize(2, 2));
        for (const QPoint edge : {QPoint(0, h / 2), QPoint(w / 2, 0), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
            EXPECT_EQ(shot.pixel(edge), qRgb(0, 0, 0)) << edge.x() << "," << edge.y();
        EXPECT_NE(shot.pixel(1, h / 2), qRgb(0, 0, 0));

        const CardFaceLayout face = ComputeCardFaceLayout(c.client.width(), c.client.height());
        const QRect box = face.photoBox.translated(1, 1);
        QRect redArea;
        int redInBox = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (shot.pixel(x, y) == kRed) {
                    redArea |= QRect(x, y, 1, 1);
                    redInBox += box.contains(x, y) ? 1 : 0;
                }
        EXPECT_EQ(redArea, box);
        EXPECT_EQ(redInBox, box.width() * box.height()); // no digit reaches into the box
        if (c.command == kIdViewLarge) {
            EXPECT_EQ(box.topLeft(), QPoint(676, 190));
        }

        // The number's last ink: eighteen half-em characters from its point, left of the box.
        const QPoint id = face.idNumber.point + QPoint(1, 1);
        const int lastInk = LastInkColumn(shot, id, face.valueHeight, box.left());
        const int end = id.x() + 9 * face.valueHeight;
        EXPECT_GT(lastInk, end - face.valueHeight / 5);
        EXPECT_LE(lastInk, end);
    }
}

} // namespace
