// The worker on its own thread with real waits: a stop requested from the window's
// thread, or the end of the thread's owner, ends it during a pause or while the blacklist
// warning is open.
#include "platform/profile.h"
#include "platform/gbk.h"
#include "tamsik/read_cycle.h"
#include "recording_window.h"
#include "scripted_reader.h"
#include "station_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// How often an open warning asks again to be seen, short for the test.
constexpr int kRepeatMs = 30;

constexpr const char* kListedId = "110101199001011234";
const std::string kWarning = "warning 此人已被列入黑名单。 | Tamsik | error";

class ReadCycleThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseWorkerSettings(0, 3, 0, m_dir.dir());
        // The entry is keyed by the same ID number that the tests put on the card, which is what
        // makes reading that card raise the warning.
        WritePrivateProfileString("BlackList", kListedId, "2024-01-01 10:00:00 ; x", m_dir.file("blacklist.txt").c_str());
    }

    void Start(std::vector<ScriptedPoll> script)
    {
        LoadScript(std::move(script), &m_log, &m_display);
        m_worker.Start({.reader = &ScriptedReader(), .display = &m_display, .window = &m_window,
                        .warningRepeatMs = kRepeatMs});
    }

    // Waits (briefly polling) until the event has been logged n times.
    bool AwaitEvent(const std::string& event, long n = 1)
    {
        // 500 tries with sleeps of at least 2 ms give the worker about a second or more; after
        // that the result is false, so the test fails instead of hanging.
        for (int i = 0; i < 500; ++i) {
            const auto events = m_log.Events();
            if (std::count(events.begin(), events.end(), event) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // A default entry answers kNoCard to the search, so these polls never get as far as a card.
    static std::vector<ScriptedPoll> Idle(int polls) { return std::vector<ScriptedPoll>(polls); }

    TempDir m_dir{true};
    EventLog m_log;
    DisplayState m_display;
    RecordingWindow m_window{m_log, m_display};
    // Last: stopped and waited for before the window and the display go.
    ReadCycleThread m_worker;
};

TEST_F(ReadCycleThreadTest, StopDuringAPauseReturnsWithThePortClosed)
{
    Start(Idle(100));
    ASSERT_TRUE(AwaitEvent("invalidate status: 请放卡..."));
    m_worker.Stop();

    EXPECT_EQ(m_worker.State(), kReadStopped);
    EXPECT_EQ(m_log.Events().back(), "close 3");
}

// The thread's owner going away stops the worker and waits for its end: nothing of the
// worker is left to touch what the owner held.
TEST_F(ReadCycleThreadTest, TheOwnersEndStopsTheWorkerAndWaitsForIt)
{
    LoadScript(Idle(100), &m_log, &m_display);
    {
        ReadCycleThread owned;
        owned.Start({.reader = &ScriptedReader(), .display = &m_display, .window = &m_window});
        ASSERT_TRUE(AwaitEvent("invalidate status: 请放卡..."));
    }
    const auto ended = m_log.Events();
    EXPECT_EQ(ended.back(), "close 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_log.Events(), ended) << "nothing after the end";
}

TEST_F(ReadCycleThreadTest, OpenWarningPausesPollingUntilClosed)
{
    std::vector<ScriptedPoll> script{CardPoll(MakeCardText("陈一", kListedId))};
    const auto idle = Idle(100);
    script.insert(script.end(), idle.begin(), idle.end());
    m_window.closeWarnings = false;
    Start(script);

    ASSERT_TRUE(AwaitEvent(kWarning));
    const auto before = m_log.Events();
    const long pollsBeforeClose = std::count(before.begin(), before.end(), "sam");
    // Until it is closed the warning keeps asking to be seen, every repeat interval.
    ASSERT_TRUE(AwaitEvent("attention", 3));
    m_window.CloseWarning();
    ASSERT_TRUE(AwaitEvent("sam", pollsBeforeClose + 1));
    const auto after = m_log.Events();
    const long asked = std::count(after.begin(), after.end(), "attention");
    m_worker.Stop();
    EXPECT_EQ(m_worker.State(), kReadStopped);
    const auto last = m_log.Events();
    EXPECT_EQ(std::count(last.begin(), last.end(), "attention"), asked); // not once it is closed
}

TEST_F(ReadCycleThreadTest, StopWhileTheWarningIsOpenDoesNotWaitForTheOperator)
{
    m_window.closeWarnings = false;
    Start({CardPoll(MakeCardText("陈一", kListedId)), ScriptedPoll{}});
    ASSERT_TRUE(AwaitEvent(kWarning));
    m_worker.Stop();

    EXPECT_EQ(m_worker.State(), kReadStopped);
    const auto events = m_log.Events();
    EXPECT_EQ(events.back(), "close 3");
    EXPECT_EQ(std::count(events.begin(), events.end(), "sam"), 1); // no poll after the warning
    m_window.CloseWarning(); // the operator closes it later: harmless
}

} // namespace
