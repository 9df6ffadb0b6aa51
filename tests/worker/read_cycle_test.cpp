// The read worker run on the test's thread against a scripted reader and a recording
// window, with its waits logged instead of slept.
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/profile.h"
#include "tamsik/read_cycle.h"
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "readersim/card_fields.h"
#include "recording_window.h"
#include "scripted_reader.h"
#include "file_size_limit.h"
#include "station_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <iterator>
#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using Events = std::vector<std::string>;

constexpr const char* kListedId = "110101199001011234";
constexpr const char* kOtherId = "110101198502027777";
const std::string kWarning = "warning 此人已被列入黑名单。 | Tamsik | error";

class ReadCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseWorkerSettings(0, 1, 1, SaveFolder());
    }

    Events Run(std::vector<ScriptedPoll> script, ReadCycleWindow* window)
    {
        m_log.Clear();
        LoadScript(std::move(script), &m_log, &m_display, &m_run);
        m_run.Start();
        ReadCycleContext context{&ScriptedReader(), &m_display, window, &m_run,
                                 [this](int ms) { m_log.Add("wait " + std::to_string(ms)); }};
        context.archiveRepairAfter = m_repairAfter;
        EXPECT_EQ(ReadCardThread(context), 0);
        EXPECT_EQ(m_run.load(), kReadStopped);
        return m_log.Events();
    }
    Events Run(std::vector<ScriptedPoll> script) { return Run(std::move(script), &m_window); }

    std::string SaveFolder() const { return m_dir.dir() + "bmp/"; }
    std::string Status() const { return Utf8FromGbk(m_display.m_szStatus); }
    int ArchivedSlots() const
    {
        return static_cast<int>(
            GetPrivateProfileInt("Summary", "counter", 0, (SaveFolder() + "persons.txt").c_str()));
    }
    void ListHolder(const char* idNumber)
    {
        WritePrivateProfileString("BlackList", idNumber, GbkFromUtf8("2024-01-01 10:00:00 ; 公安协查").c_str(),
                                  m_dir.file("blacklist.txt").c_str());
    }

    TempDir m_dir{true};
    ReadRunState m_run;
    std::chrono::milliseconds m_repairAfter = kArchiveRepairAfter;
    EventLog m_log;
    DisplayState m_display;
    RecordingWindow m_window{m_log, m_display};
};

long Count(const Events& events, const std::string& event)
{
    return std::count(events.begin(), events.end(), event);
}

TEST_F(ReadCycleTest, ReadsACardInOrderAndKeepsItsStatusWhileNoCardFollows)
{
    m_display.m_nHideTicks = 7;
    m_display.m_nClearTicks = 25;
    const std::string text = MakeCardText("张三", kOtherId);
    const Events events = Run({ScriptedPoll{}, CardPoll(text), ScriptedPoll{}});

    const Events expected{
        "open 1", "sam", "find", "invalidate status: 请放卡...", "wait 500",
        "sam", "find", "post found", "invalidate card: 正在读卡...", "select", "read", "close 1", "decode 1",
        "post read", "restore", "invalidate card: 读卡成功! 请放下一张卡...", "wait 10", "wait 400",
        // The port was closed after the read: a fresh open. The read card stays on display.
        "open 1", "sam", "find", "wait 500",
        "sam", "end of script", "wait 500", "close 1",
    };
    EXPECT_EQ(events, expected);

    EXPECT_EQ(ReadFileBytes(SaveFolder() + "basemsg.txt"), text);
    EXPECT_EQ(ReadFileBytes(SaveFolder() + "image.wlt"), std::string("WLT1"));
    EXPECT_EQ(Utf8FromGbk(m_display.m_record.name), "张三");
    EXPECT_STREQ(m_display.m_record.photoPath, (SaveFolder() + "image.bmp").c_str());
    EXPECT_EQ(m_display.m_nHideTicks, 0);
    EXPECT_EQ(m_display.m_nClearTicks, 0);
    EXPECT_EQ(m_display.m_bBlacklisted, 0);
    EXPECT_STREQ(LastReadRecord().idNumber, kOtherId);
    EXPECT_STREQ(LastReadRecord().photoPath, m_display.m_record.photoPath);
    EXPECT_EQ(ArchivedSlots(), 1);
    EXPECT_TRUE(FileExists(SaveFolder() + "P" + kOtherId + "_00001.bmp"));
}

TEST_F(ReadCycleTest, MissingReaderShowsItsFailureOnceUntilTheReaderAnswers)
{
    struct Case {
        int portType;
        int portIndex;
        int port;
        std::string failure;
    };
    for (const Case& c : {Case{0, 1, 1, "连接 COM1 端口失败"}, Case{1, 1, 1001, "连接 USB1 端口失败"}}) {
        SCOPED_TRACE(c.failure);
        UseWorkerSettings(c.portType, c.portIndex, 1, SaveFolder());
        ScriptedPoll absent;
        absent.open = 1;
        absent.sam = 1;
        const Events events = Run({absent, absent, absent, ScriptedPoll{}});

        const std::string port = std::to_string(c.port);
        const Events expected{
            "open " + port, "sam", "invalidate status: " + c.failure, "close " + port, "wait 500",
            "open " + port, "sam", "wait 500",
            "open " + port, "sam", "wait 500",
            "open " + port, "sam", "find", "invalidate status: 请放卡...", "wait 500",
            "sam", "end of script", "wait 500", "close " + port,
        };
        EXPECT_EQ(events, expected);
    }
}

TEST_F(ReadCycleTest, ReaderResultsOfTenOrMoreLeaveDisplayAndPortAlone)
{
    ScriptedPoll busy;
    busy.sam = 0x91;
    const Events events = Run({busy});
    const Events expected{"open 1", "sam", "wait 500", "sam", "end of script", "wait 500", "close 1"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Status(), "");
}

TEST_F(ReadCycleTest, FailedSelectAndFailedReadAreRetriedAfterAPause)
{
    m_display.m_nClearTicks = 25; // a long idle time: the timed clear is due
    m_display.m_nHideTicks = 5;
    const std::string text = MakeCardText("李四", kOtherId);
    ScriptedPoll selectFails = CardPoll(text);
    selectFails.select = 0x81;
    ScriptedPoll readFails = CardPoll(text);
    readFails.read = 0x41;
    const Events events = Run({selectFails, readFails, ScriptedPoll{}});

    const Events expected{
        "open 1", "sam", "find", "post found", "invalidate card: 正在读卡...", "select", "wait 500",
        "sam", "find", "post found", "invalidate card: 正在读卡...", "select", "read", "close 1", "wait 400",
        "open 1", "sam", "find", "invalidate status: 请放卡...", "wait 500",
        "sam", "end of script", "wait 500", "close 1",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(m_display.m_record.name[0], '\0');
    EXPECT_FALSE(FileExists(SaveFolder() + "basemsg.txt"));
    EXPECT_EQ(m_display.m_nClearTicks, 0); // restarted when the card was found
    EXPECT_EQ(m_display.m_nHideTicks, 5);  // only a successful read resets it
}

TEST_F(ReadCycleTest, RejectedPhotoShowsTheDecoderTextWithoutLookupArchiveOrWarning)
{
    ListHolder(kListedId);
    const std::pair<int, std::string> cases[] = {
        {0, "调用sdtapi.dll错误"}, {-1, "相片解码错误"}, {-2, "wlt文件后缀错误"}, {-3, "wlt文件打开错误"},
        {-4, "wlt文件格式错误"},   {-6, "设备连接错误"}, {-5, "未知错误"},        {7, "未知错误"},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(message);
        ScriptedPoll poll = CardPoll(MakeCardText("王五", kListedId));
        poll.decode = code;
        const Events events = Run({poll, ScriptedPoll{}});

        EXPECT_EQ(Status(), message); // the idle poll after it leaves it on the status line
        EXPECT_EQ(Count(events, "invalidate card: " + message), 1);
        EXPECT_EQ(Count(events, kWarning), 0);
        EXPECT_EQ(Count(events, "post read"), 0);
        EXPECT_EQ(Utf8FromGbk(m_display.m_record.name), "王五"); // the text is still shown
        EXPECT_EQ(m_display.m_record.photoPath[0], '\0');
    }
    EXPECT_FALSE(FileExists(SaveFolder() + "persons.txt"));
}

// What a restart shows (LoadLast) is "basemsg.txt" with "image.bmp": the previous read's
// photo is gone before the new text lands, so a read whose photo is rejected leaves the
// text without a photo, never with the previous holder's. A photo that cannot be removed
// stops the read before the text is replaced.
TEST_F(ReadCycleTest, LastReadPhotoNeverOutlivesItsText)
{
    const std::string bitmap = SaveFolder() + "image.bmp";
    Run({CardPoll(MakeCardText("王五", kListedId))});
    ASSERT_EQ(ReadFileBytes(bitmap), "BM-photo");

    ScriptedPoll rejected = CardPoll(MakeCardText("赵六", kOtherId));
    rejected.decode = -1;
    Run({rejected});
    EXPECT_EQ(ReadFileBytes(SaveFolder() + "basemsg.txt"), MakeCardText("赵六", kOtherId));
    EXPECT_FALSE(std::filesystem::exists(bitmap));

    std::filesystem::create_directories(bitmap + "/kept");
    Run({CardPoll(MakeCardText("钱七", kOtherId))});
    EXPECT_EQ(Status(), "写入 image.bmp 文件失败");
    EXPECT_EQ(ReadFileBytes(SaveFolder() + "basemsg.txt"), MakeCardText("赵六", kOtherId));
}

TEST_F(ReadCycleTest, ListedHolderIsWarnedOncePerRead)
{
    ListHolder(kListedId);
    const std::string listed = MakeCardText("赵六", kListedId);
    const Events events = Run({CardPoll(listed), CardPoll(listed), CardPoll(MakeCardText("钱七", kOtherId))});

    EXPECT_EQ(Count(events, kWarning), 2);
    // The warning follows the display update, with the status line saying reading is
    // paused, and comes before the pause of the cycle, the status line given back.
    const auto first = std::find(events.begin(), events.end(), kWarning);
    ASSERT_NE(first, events.end());
    EXPECT_EQ(*(first - 1), "invalidate status: 读卡已暂停: 请先关闭提示窗口");
    EXPECT_EQ(*(first - 2), "wait 10");
    EXPECT_EQ(*(first + 1), "invalidate status: 读卡成功! 请放下一张卡...");
    EXPECT_EQ(*(first + 2), "wait 400");
    EXPECT_EQ(m_display.m_bBlacklisted, 0); // the last holder is not listed
    EXPECT_EQ(ArchivedSlots(), 3);
}

// A listed holder's expired card, read by a minor: the blacklist warning first, then a
// notice per check, each shown while reading is paused; the archive keeps the checks with
// the read, and a check switched off neither shows nor is kept.
TEST_F(ReadCycleTest, CardChecksFollowTheBlacklistWarningAndAreArchived)
{
    const CardFields expired{"孙八", "1", "01", "20150101", "北京市东城区示例胡同1号", kListedId, "北京市公安局",
                             "20100101", "20200101"};
    const BuiltMessage built = BuildBaseMessage(expired);
    ASSERT_EQ(built.error, "");
    const std::string text(reinterpret_cast<const char*>(built.bytes.data()), built.bytes.size());
    ListHolder(kListedId);
    struct Case {
        CardCheckSwitches switches;
        std::vector<std::string> notices;
        const char* archived;
    };
    const Case cases[] = {
        {{true, true, true, false}, {kWarning, "warning 此证件已超过有效期限。 | Tamsik | warning",
                                     "warning 持证人未满18周岁。 | Tamsik | warning"}, "expired minor"},
        {{false, true, false, false}, {kWarning}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archived);
        SetCardChecks(c.switches);
        const Events events = Run({CardPoll(text)});
        std::vector<std::string> notices;
        std::copy_if(events.begin(), events.end(), std::back_inserter(notices),
                     [](const std::string& event) { return event.starts_with("warning "); });
        EXPECT_EQ(notices, c.notices);
        const auto first = std::find(events.begin(), events.end(), kWarning);
        ASSERT_NE(first, events.end());
        EXPECT_EQ(*(first - 1), "invalidate status: 读卡已暂停: 请先关闭提示窗口");
        char checks[64];
        GetPrivateProfileString(ArchiveSlotName(ArchivedSlots()).c_str(), "Checks", "<none>", checks, sizeof checks,
                                (SaveFolder() + "persons.txt").c_str());
        EXPECT_EQ(std::string(checks), *c.archived ? c.archived : "<none>");
        EXPECT_EQ(Status(), "读卡成功! 请放下一张卡...");
    }
}

// With auto-save every read with a holder is archived, a number or not (an all-NUL number
// too); a card text without a holder's name is refused, and the status line says so.
TEST_F(ReadCycleTest, ReadIsArchivedWithAutoSaveOrRefusedAloud)
{
    struct Case {
        int autoSave;
        const char* name;
        const char* idNumber;
        int archived;
        const char* status;
    };
    const char* const ok = "读卡成功! 请放下一张卡...";
    for (const Case& c : {Case{1, "孙八", "", 1, ok}, Case{0, "孙八", kOtherId, 0, ok}, Case{1, "孙八", kOtherId, 1, ok},
                          Case{1, "", kOtherId, 0, "证件无持证人姓名，本次读卡未存档"},
                          Case{0, "", kOtherId, 0, ok}}) {
        SCOPED_TRACE(std::string("id '") + c.idNumber + "' autosave " + std::to_string(c.autoSave));
        std::filesystem::remove_all(SaveFolder());
        SetAutoSave(c.autoSave);
        Run({CardPoll(MakeCardText(c.name, c.idNumber))});
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(ArchivedSlots(), c.archived);
    }
}

TEST_F(ReadCycleTest, WithoutAWindowReadsAreDecodedAndArchivedButNothingIsPosted)
{
    ListHolder(kListedId);
    const Events events = Run({ScriptedPoll{}, CardPoll(MakeCardText("周九", kListedId))}, nullptr);

    const Events expected{
        "open 1", "sam", "find", "wait 500",
        "sam", "find", "select", "read", "close 1", "decode 1", "wait 400",
        "open 1", "sam", "end of script", "wait 500", "close 1",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Utf8FromGbk(m_display.m_record.idNumber), kListedId);
    EXPECT_EQ(ArchivedSlots(), 1);
}

TEST_F(ReadCycleTest, SaveFolderThatCannotBeCreatedEndsTheWorkerAtOnce)
{
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("blocked"), "a file where a folder should be"));
    SetSavePath(m_dir.file("blocked/bmp/").c_str());
    const Events events = Run({CardPoll(MakeCardText("吴十", kOtherId))});

    const Events expected{"invalidate status: 创建目录失败，请退出系统！", "close 1"};
    EXPECT_EQ(events, expected);
}

TEST_F(ReadCycleTest, LastReadFileThatCannotBeWrittenIsNamedUntilTheReaderChanges)
{
    ScriptedPoll absent;
    absent.sam = 1;
    for (const std::string file : {"basemsg.txt", "image.wlt"}) {
        SCOPED_TRACE(file);
        std::filesystem::remove_all(SaveFolder());
        // A folder in the file's place: the file cannot be replaced.
        std::filesystem::create_directories(SaveFolder() + file);
        const Events events =
            Run({CardPoll(MakeCardText("郑一", kOtherId)), ScriptedPoll{}, ScriptedPoll{}, absent, ScriptedPoll{}});

        const std::string failure = "写入 " + file + " 文件失败";
        const Events expected{
            "open 1", "sam", "find", "post found", "invalidate card: 正在读卡...", "select", "read", "close 1",
            "invalidate status: " + failure, "wait 400",
            // Idle polls leave the failure on the status line...
            "open 1", "sam", "find", "wait 500",
            "sam", "find", "wait 500",
            // ...until the reader's state changes.
            "sam", "invalidate status: 连接 COM1 端口失败", "close 1", "wait 500",
            "open 1", "sam", "find", "invalidate status: 请放卡...", "wait 500",
            "sam", "end of script", "wait 500", "close 1",
        };
        EXPECT_EQ(events, expected);
        EXPECT_EQ(m_display.m_record.name[0], '\0');
        EXPECT_FALSE(FileExists(SaveFolder() + "persons.txt"));
    }
}

// The last read loaded at start sits under the start-up text; the first idle poll shows
// the reader's state instead of keeping that text until the timed clear.
TEST_F(ReadCycleTest, StartUpTextAboveALoadedCardGivesWayToTheReadersState)
{
    CopyGbk(m_display.m_record.name, sizeof m_display.m_record.name, GbkFromUtf8("陈晓"));
    CopyGbk(m_display.m_record.photoPath, sizeof m_display.m_record.photoPath, SaveFolder() + "image.bmp");
    CopyGbk(m_display.m_szStatus, kStatusSize, GbkFromUtf8("正在初始化..."));
    const Events events = Run({ScriptedPoll{}});

    EXPECT_EQ(Count(events, "invalidate status: 请放卡..."), 1);
    EXPECT_EQ(Status(), "请放卡...");
    EXPECT_EQ(Utf8FromGbk(m_display.m_record.name), "陈晓"); // the card stays
}

// A read that cannot be archived (the disk has room for the last-read files but not for
// the index) is shown with the archive's failure instead of the success text, and that
// text stays through idle polls; the station keeps reading, and once there is room the
// next read is archived.
TEST_F(ReadCycleTest, ReadThatCannotBeArchivedSaysSoAndReadingGoesOn)
{
    {
        const FileSizeLimit nearlyFull(400); // the 256-byte text fits, an index does not
        const Events events = Run({CardPoll(MakeCardText("冯二", kOtherId)), ScriptedPoll{}});
        EXPECT_EQ(Count(events, "invalidate status: 存档失败! 本次读卡未存入 persons.txt"), 1);
        EXPECT_EQ(Count(events, "post read"), 1); // the card itself is shown
    }
    EXPECT_EQ(Status(), "存档失败! 本次读卡未存入 persons.txt");
    EXPECT_EQ(ArchivedSlots(), 0);
    EXPECT_FALSE(FileExists(SaveFolder() + "P" + std::string(kOtherId) + "_00001.bmp"));

    Run({CardPoll(MakeCardText("冯二", kOtherId))});
    EXPECT_EQ(Status(), "读卡成功! 请放下一张卡...");
    EXPECT_EQ(ArchivedSlots(), 1);
}

// An index that stays damaged is rebuilt on the way: said once on the status line, which
// keeps it while no card follows, and on standard error; this read and the next are archived
// after the newest read the index kept.
TEST_F(ReadCycleTest, ADamagedIndexIsRepairedOnceAndArchivingGoesOn)
{
    m_repairAfter = std::chrono::milliseconds(0);
    const std::string index = SaveFolder() + "persons.txt";
    Run({CardPoll(MakeCardText("冯二", kOtherId)), CardPoll(MakeCardText("冯二", kOtherId))});
    ASSERT_EQ(ArchivedSlots(), 2);
    std::string cut = ReadFileBytes(index).value_or("");
    cut.resize(cut.size() - 2); // without its final line end
    ASSERT_TRUE(WriteFileAtomic(index, cut));

    testing::internal::CaptureStderr();
    const Events events = Run({CardPoll(MakeCardText("冯二", kOtherId)), ScriptedPoll{}, ScriptedPoll{},
                               CardPoll(MakeCardText("冯二", kOtherId))});
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string told = "invalidate status: persons.txt 已损坏，已重建；原文件另存为 persons.txt.damaged-";
    const auto repaired = std::find_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(told); });
    ASSERT_NE(repaired, events.end());
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(told); }), 1);
    EXPECT_EQ(std::find(repaired, events.end(), "invalidate status: 请放卡..."), events.end()) << "kept while no card follows";
    EXPECT_NE(printed.find("persons.txt 已损坏，已重建；原文件另存为 " + SaveFolder() + "persons.txt.damaged-"),
              std::string::npos) << printed;
    EXPECT_EQ(ArchivedSlots(), 4);
    EXPECT_EQ(Status(), "读卡成功! 请放下一张卡...");
}

// The last-read files are one set per save folder: while another running station holds
// the folder, this one reads no card and says why; once the folder is free it reads.
TEST_F(ReadCycleTest, SaveFolderOfAnotherRunningStationIsWaitedFor)
{
    std::filesystem::create_directories(SaveFolder());
    auto other = std::make_unique<FileLock>(SaveFolder() + "station.lock", FileLock::Wait::No);
    ASSERT_TRUE(other->locked());
    int waits = 0;
    LoadScript({CardPoll(MakeCardText("陈三", kOtherId))}, &m_log, &m_display, &m_run);
    m_run.Start();
    ReadCycleContext context{&ScriptedReader(), &m_display, &m_window, &m_run, [&](int ms) {
                                 m_log.Add("wait " + std::to_string(ms));
                                 if (++waits == 3)
                                     other.reset(); // the other station exits
                             }};
    ReadCardThread(context);
    const Events events = m_log.Events();

    const Events expected{
        "invalidate status: 保存目录正被另一台阅读站使用，等待中...", "wait 500", "wait 500", "wait 500",
        "open 1", "sam", "find", "post found", "invalidate card: 正在读卡...", "select", "read", "close 1", "decode 1",
        "post read", "restore", "invalidate card: 读卡成功! 请放下一张卡...", "wait 10", "wait 400",
        "open 1", "sam", "end of script", "wait 500", "close 1",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(ArchivedSlots(), 1);
}

// A read-only "image.bmp" is treated as every read-only file: not written, so not
// removed and replaced either; the read stops with the file's failure.
TEST_F(ReadCycleTest, ReadOnlyLastReadPhotoIsKept)
{
    Run({CardPoll(MakeCardText("王五", kListedId))});
    const std::string bitmap = SaveFolder() + "image.bmp";
    chmod(bitmap.c_str(), 0444);
    Run({CardPoll(MakeCardText("钱七", kOtherId))});
    EXPECT_EQ(Status(), "写入 image.bmp 文件失败");
    EXPECT_EQ(ReadFileBytes(bitmap), "BM-photo");
    EXPECT_EQ(std::filesystem::status(bitmap).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(ReadFileBytes(SaveFolder() + "basemsg.txt"), MakeCardText("王五", kListedId));
    EXPECT_EQ(ArchivedSlots(), 1);
}

} // namespace
