// The read worker on the station's serial driver as the station loads it ([Reader]
// Driver=serial) and the frame simulator: cards read, shown and archived; the line's
// state on the status line when the plug is pulled, and reading again once it is back,
// without a restart; and a desk whose photo decoder is missing.
#include "serial_sim_fixture.h"

#include "../worker/recording_window.h"
#include "../worker/station_settings.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "tamsik/linked_reader.h"
#include "platform/profile.h"
#include "tamsik/read_cycle.h"
#include "tamsik/serial_reader_table.h"

#include <algorithm>

namespace {

constexpr const char* kChenXiaoId = "910102198503120119"; // demo card 01

// Runs the worker loop as a plain call on the test's own thread, with the simulator answering on
// its own. The pause callback is the only place a test can change the simulator or stop the run.
class SerialWorkerTest : public SerialSimTest {
protected:
    void SetUp() override
    {
        sim.AddCard("a", 0);
        sim.AddCard("b", 1);
        // The trailing slash matters: the tests append file names straight to this path.
        m_savePath = sim.dir().dir() + "bmp/";
        UseWorkerSettings(0, 1, 1, m_savePath);
        ASSERT_TRUE(WritePrivateProfileString("Reader", "Driver", "serial", SettingsPath().c_str()));
        ASSERT_TRUE(WritePrivateProfileString("Reader", "Device", kDefaultSimLink, SettingsPath().c_str()));
    }

    // Runs the worker until `step` (told of every pause) requests the stop.
    void RunWorker(const ReaderInterface& reader, const std::function<bool(int ms)>& step)
    {
        // The run state is a local that the worker holds by pointer, so the call below must have
        // finished with it before this returns.
        ReadRunState run;
        run.Start();
        ReadCardThread({&reader, &m_display, &m_window, &run, [&](int ms) {
                            if (!step(ms))
                                run.RequestStop();
                        }});
    }

    // Matches a whole event string, not a part of it, so the expected text must include the
    // prefix, such as "invalidate status: ".
    bool LogHas(const std::string& event) const
    {
        const std::vector<std::string> events = m_log.Events();
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::string m_savePath;
    EventLog m_log;
    DisplayState m_display;
    // Built from the two members above; members are initialised in declaration order, so it has to
    // stay below them.
    RecordingWindow m_window{m_log, m_display};
};

TEST_F(SerialWorkerTest, ReadsThenNamesThePulledPlugAndReadsAgainOnceItIsBack)
{
    Ini("Card=a\r\n");
    StartSimulator();
    const LinkedReader linked = LoadLinkedReader();
    ASSERT_TRUE(linked.serial);
    EXPECT_EQ(linked.serial->device, kDefaultSimLink);
    EXPECT_EQ(linked.fault, "");
    // Comes after loading, so that these options replace the ones taken from the settings file.
    ConfigureSerialReader(Options()); // the tests' shorter answer times

    int reads = 0;
    RunWorker(linked.reader, [&](int ms) {
        // The count rises only on 400 ms pauses, as the && skips it for others. The first gives 1
        // and pulls the plug; the second gives 2, matches neither branch and ends the run.
        if (ms == 400 && ++reads == 1) { // the first card read: pull the plug
            EXPECT_EQ(Utf8FromGbk(m_display.m_szStatus), "读卡成功! 请放下一张卡...");
            Ini("Card=a\r\nAttached=0\r\n");
        } else if (ms == 500 && reads == 1 && LogHas("invalidate status: 读卡器已断开（reader-sim/tty）")) {
            // Leaving out Attached=0 puts the plug back, now with the other card. This waits until
            // the unplugged state has been logged, or the worker might never show it.
            Ini("Card=b\r\n");
            EXPECT_TRUE(WaitFor([] { return std::filesystem::is_symlink(kDefaultSimLink); }));
        }
        // The cap of 200 events ends a run that keeps logging without reaching a second read; the
        // count check below then fails instead of the test hanging.
        return reads < 2 && m_log.Events().size() < 200;
    });

    EXPECT_EQ(reads, 2);
    // Looked up in the log because the second read has since overwritten the status line.
    EXPECT_TRUE(LogHas("invalidate status: 读卡器已断开（reader-sim/tty）"));
    EXPECT_EQ(Utf8FromGbk(m_display.m_szStatus), "读卡成功! 请放下一张卡...");
    EXPECT_EQ(Utf8FromGbk(m_display.m_record.name), "林雨晴");
    EXPECT_EQ(GetPrivateProfileInt("Summary", "counter", 0, (m_savePath + "persons.txt").c_str()), 2u);
    EXPECT_EQ(ReadFileBytes(m_savePath + "basemsg.txt"), sim.CardFile("b", "msg"));
}

TEST_F(SerialWorkerTest, WithoutAPhotoDecoderTheTextIsShownAndCheckedButNotArchived)
{
    ASSERT_TRUE(WriteFileAtomic("blacklist.txt", std::string("[BlackList]\r\n") + kChenXiaoId + "=2025-01-01 ; test\r\n"));
    Ini("Card=a\r\n");
    StartSimulator();
    const LinkedReader linked = LoadSerialReader(sim.dir().file("no-such-decoder.so"));
    EXPECT_EQ(linked.fault, "");
    ConfigureSerialReader(Options());

    // Stops at the first 400 ms pause, so one card is handled.
    RunWorker(linked.reader, [](int ms) { return ms != 400; });

    EXPECT_EQ(Utf8FromGbk(m_display.m_szStatus), "缺少相片解码库，相片未显示，未存档");
    EXPECT_STREQ(m_display.m_record.idNumber, kChenXiaoId);
    EXPECT_STREQ(m_display.m_record.photoPath, "");
    EXPECT_EQ(m_display.m_bBlacklisted, 1);
    EXPECT_TRUE(LogHas("warning 此人已被列入黑名单。 | Tamsik | error"));
    EXPECT_STREQ(LastReadRecord().idNumber, kChenXiaoId);
    EXPECT_FALSE(FileExists(m_savePath + "persons.txt"));
    EXPECT_FALSE(FileExists(m_savePath + "image.bmp"));
    // The undecoded photo is still written, at full size; a missing file counts as size 0 and
    // fails here.
    EXPECT_EQ(ReadFileBytes(m_savePath + "image.wlt").value_or("").size(), size_t{kPhotoSize});
}

TEST_F(SerialWorkerTest, AnUnknownDriverOrRateIsAFault)
{
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Driver", "serail", SettingsPath().c_str()));
    EXPECT_EQ(Utf8FromGbk(LoadLinkedReader().fault), "未知的读卡器驱动 Driver=serail");
    // The capital S gets past the driver check: the fault reported next is about the rate.
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Driver", "Serial", SettingsPath().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Baud", "4800", SettingsPath().c_str()));
    const LinkedReader linked = LoadLinkedReader();
    EXPECT_EQ(Utf8FromGbk(linked.fault), "串口速率 Baud=4800 无效");
    EXPECT_FALSE(linked.serial);
    // Driver=Serial is still in the settings from above, so correcting the rate is enough to clear
    // the fault.
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Baud", "57600", SettingsPath().c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Reader", "Device", "auto", SettingsPath().c_str()));
    const LinkedReader serial = LoadLinkedReader();
    ASSERT_TRUE(serial.serial);
    EXPECT_EQ(serial.serial->baud, 57600u);
    EXPECT_EQ(serial.serial->device, kAutoDevice);
}

} // namespace
