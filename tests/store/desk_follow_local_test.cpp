// A desk's side of the store without a server: the blacklist history applied to the
// desk's file, the remembered position, what a greeting means for it, the retry delays
// and the words the operator reads.
#include "common/files/blacklist_file.h"
#include "store/desk/blacklist_follow.h"
#include "store/desk/desk_follow_state.h"
#include "platform/files.h"
#include "store/desk/local_blacklist.h"
#include "store/pg/retry_schedule.h"
#include "store/desk/station_store_status.h"
#include "store/data/store_blacklist.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Action = BlacklistChange::Action;

// The default value is the text after the equals sign in the list line the apply test expects, so
// a case that names only a number still yields one known line.
BlacklistChange Add(const std::string& number, const std::string& value = "2026-01-01 10:00:00 ; a")
{
    return {Action::Add, number, value};
}

// A deletion carries an empty value, because the lines to remove are matched by number alone;
// their values differ in the cases below.
BlacklistChange Delete(const std::string& number) { return {Action::Delete, number, ""}; }

// The defaults describe a status with no problem, no stop, nothing waiting and a clock in step, so
// a case spells out only the parts its text depends on.
StationStoreStatus Status(StationStoreStatus::Link link, StoreProblem problem = StoreProblem::None,
                          FollowStop stop = FollowStop::None, int waiting = 0, long long inStepAtMs = 0,
                          long long clockOffsetMs = 0)
{
    StationStoreStatus status;
    status.link = link;
    // The reason is filled in only when there is a problem. The log line check further down
    // searches for these exact words, so change both together.
    status.failure = {problem, problem == StoreProblem::None ? "" : "libpq's reason"};
    status.stop = stop;
    status.waiting = waiting;
    status.blacklistInStepAtMs = inStepAtMs;
    status.clockOffsetMs = clockOffsetMs;
    return status;
}

} // namespace

// Whole file texts go in and come out, so a lost comment, section or line break fails as surely as
// a wrong entry. The last check feeds five additions: the four whose number holds a line break, an
// equals sign, a bracket or a leading space are dropped whole. The fifth has a good number, so it
// is kept, with each CR and LF of its value turned into a space; that is why two spaces stand
// before [Evil] and before k=v.
TEST(LocalBlacklist, ChangesApplyInOrderAndKeepEveryOtherByte)
{
    // The line that an addition with the default value must produce, CRLF included. The expected
    // texts are built from it.
    const std::string a = "910102199001010011=2026-01-01 10:00:00 ; a\r\n";
    struct Case {
        const char* what;
        std::string before;
        std::vector<BlacklistChange> changes;
        std::string after;
    };
    // The last two cases pin the order within a batch. Deleting and then adding leaves the new
    // line in place of the old one; run the other way round, the addition would find the number
    // listed and do nothing, and the deletion would then empty the list. The header without a line
    // break must get one before the first entry, or the entry would run into it.
    const Case cases[] = {
        {"no file", "", {Add("910102199001010011")}, "[BlackList]\r\n" + a},
        {"after the list, before the next section", "[BlackReason]\r\n1=x\r\n[BlackList]\r\nold=1\r\n[Other]\r\nk=v",
         {Add("910102199001010011")}, "[BlackReason]\r\n1=x\r\n[BlackList]\r\nold=1\r\n" + a + "[Other]\r\nk=v"},
        {"header on the last line", "[BlackList]", {Add("910102199001010011")}, "[BlackList]\r\n" + a},
        {"a listed number stays as it is (x and X alike)", "[BlackList]\r\n91010219900101002x=mine\r\n",
         {Add("91010219900101002X")}, "[BlackList]\r\n91010219900101002x=mine\r\n"},
        {"delete removes every line of the number", "[BlackList]\r\nold=1\r\n91010219900101002X=a\r\n91010219900101002x=b\r\n",
         {Delete("91010219900101002X")}, "[BlackList]\r\nold=1\r\n"},
        {"deleting an unlisted number changes nothing", "; c\r\n[BlackList]\r\nold=1\r\n", {Delete("910102199001010011")},
         "; c\r\n[BlackList]\r\nold=1\r\n"},
        {"added then deleted in one batch", "[BlackList]\r\n", {Add("910102199001010011"), Delete("910102199001010011")},
         "[BlackList]\r\n"},
        {"deleted then added again", "[BlackList]\r\n910102199001010011=old\r\n",
         {Delete("910102199001010011"), Add("910102199001010011")}, "[BlackList]\r\n" + a},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each broken case by its
    // description.
    for (const Case& c : cases)
        EXPECT_EQ(ApplyBlacklistChanges(c.before, c.changes), c.after) << c.what;

    // Nothing from the server may add lines or sections to the file.
    EXPECT_EQ(ApplyBlacklistChanges("", {Add("1\r\n[Evil]"), Add("2=3"), Add("[A]"), Add(" 4"),
                                         Add("910102199001010011", "a\r\n[Evil]\r\nk=v")}),
              "[BlackList]\r\n910102199001010011=a  [Evil]  k=v\r\n");
}

TEST(LocalBlacklist, ANumberListedTwiceShowsItsFirstLinesValue)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("blacklist.txt").toStdString();
    // The two spellings of the number differ only in x and X, and the section after the list must
    // not leak into the result.
    ASSERT_TRUE(WriteFileAtomic(path, "[BlackList]\r\n91010219900101002x=first\r\nother = 'quoted'\r\n"
                                          "91010219900101002X=second\r\n[Next]\r\nk=v\r\n"));
    std::string shown;
    for (const BlacklistLine& line : ReadLocalBlacklist(path))
        shown += line.number + "=" + line.value + ";";
    // Both lines are still returned, in file order and with their own spelling, but the second
    // shows the value of the first. Spaces around the equals sign and the quotes around a value
    // are gone.
    EXPECT_EQ(shown, "91010219900101002x=first;other=quoted;91010219900101002X=first;");
}

// A record with position 0 and an empty event is valid and must survive the round trip. Damaged
// text must give no state at all rather than a half-filled one, since JudgeStore compares the
// store, epoch and position it is handed.
TEST(FollowState, RoundTripsAndAnythingElseIsNoState)
{
    const FollowState state{"0b6f7c1e-1111-4222-8333-944455556666", 3, 1234, "91010219900101002X/add/1772353200000000"};
    EXPECT_EQ(ParseFollowState(FormatFollowState(state)), state);
    const FollowState fresh{"0b6f7c1e-1111-4222-8333-944455556666", 1, 0, ""};
    EXPECT_EQ(ParseFollowState(FormatFollowState(fresh)), fresh);
    for (const char* damaged : {"", "store=x\r\n", "store=x\r\nepoch=1\r\nposition=-1\r\nevent=\r\n",
                                "store=x\r\nepoch=1\r\nposition=2\r\nevent=zz\r\n", "garbage"})
        EXPECT_FALSE(ParseFollowState(damaged)) << damaged;
}

TEST(FollowState, AGreetingIsJudgedAgainstTheRecord)
{
    const FollowState recorded{"store-a", 2, 100, "fp"};
    const auto greeting = [](const char* store, long long epoch, long long position) {
        return DeskGreeting{0, store, epoch, position};
    };
    struct Case {
        const char* what;
        std::optional<FollowState> recorded;
        DeskGreeting greeting;
        FollowStep step;
    };
    // The store's name is compared first: store-b is refused although its position 500 is past
    // 100. The epoch comes next: 3 means joining again even at position 40, while 1 is behind even
    // at 300. Only with equal epochs does the position decide, and there 100 still follows while
    // 99 does not.
    const Case cases[] = {
        {"first contact", std::nullopt, greeting("store-a", 1, 0), FollowStep::Join},
        {"same store, history at or past the position", recorded, greeting("store-a", 2, 100), FollowStep::Follow},
        {"same store, history grown", recorded, greeting("store-a", 2, 250), FollowStep::Follow},
        {"another database", recorded, greeting("store-b", 2, 500), FollowStep::AnotherStore},
        {"history behind (restored, emptied)", recorded, greeting("store-a", 2, 99), FollowStep::HistoryBehind},
        {"emptied history", recorded, greeting("store-a", 2, 0), FollowStep::HistoryBehind},
        {"restore confirmed", recorded, greeting("store-a", 3, 40), FollowStep::Join},
        {"an older epoch", recorded, greeting("store-a", 1, 300), FollowStep::HistoryBehind},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeStore(c.recorded, c.greeting), c.step) << c.what;
}

TEST(RetrySchedule, RefusalsBackOffToAMinuteAndASilentServerIsTriedEveryFewSeconds)
{
    std::vector<int> refused;
    // A jitter of 0.5 is the midpoint and leaves the delay unchanged, so the exact figures below
    // can be compared.
    for (int failures = 1; failures <= 10; ++failures)
        refused.push_back(RetryDelayMs(failures, StoreProblem::WrongPassword, 0.5));
    EXPECT_EQ(refused.front(), 1000);
    // Equal neighbours count as sorted, so the delays may level off at the cap.
    EXPECT_TRUE(std::is_sorted(refused.begin(), refused.end()));
    EXPECT_EQ(refused.back(), 60000);
    // After the same ten failures a silent server is retried after 5 s, not 60 s: the cap depends
    // on the kind of problem.
    EXPECT_EQ(RetryDelayMs(10, StoreProblem::Unreachable, 0.5), 5000);
    // The jitter spreads desks over a fifth either side, no further.
    EXPECT_EQ(RetryDelayMs(10, StoreProblem::Certificate, 0.0), 48000);
    EXPECT_EQ(RetryDelayMs(10, StoreProblem::Certificate, 1.0), 72000);
    // Both inputs are extreme: a hundred failures must not overflow the growing delay, and a
    // jitter above 1 is held at 1, giving 60000 x 1.2 = 72000.
    EXPECT_EQ(RetryDelayMs(100, StoreProblem::Permission, 2.0), 72000);
}

TEST(StationStoreStatus, OperatorReadsTheStateInAFewWords)
{
    // The current time is passed in, and these times are built in local time, so the expected
    // clock readings do not depend on when the test runs.
    const long long now = QDateTime(QDate(2026, 3, 5), QTime(14, 30)).toMSecsSinceEpoch();
    const long long earlierToday = QDateTime(QDate(2026, 3, 5), QTime(14, 5)).toMSecsSinceEpoch();
    const long long yesterday = QDateTime(QDate(2026, 3, 4), QTime(9, 7)).toMSecsSinceEpoch();
    using Link = StationStoreStatus::Link;
    struct Case {
        StationStoreStatus status;
        std::string text;
    };
    // A time from today shows the hour alone, one from yesterday also the date. A stop hides the
    // time of the last sync even when one is set, and a waiting count of 0 is left out. A clock 7
    // minutes off is reported without its sign, while 4 minutes passes unmentioned.
    const Case cases[] = {
        {Status(Link::Connecting), "数据库连接中"},
        {Status(Link::Failed, StoreProblem::Unreachable, FollowStop::None, 12), "数据库离线，待发送 12 条"},
        {Status(Link::Failed, StoreProblem::WrongPassword), "数据库密码错误"},
        {Status(Link::Failed, StoreProblem::SchemaNewer, FollowStop::None, 2), "数据库版本较新，待发送 2 条"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, earlierToday), "数据库已连接，黑名单 14:05 已同步"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::None, 3, yesterday),
         "数据库已连接，黑名单 03-04 09:07 已同步，待发送 3 条"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::AnotherStore, 0, yesterday), "另一数据库，黑名单未同步"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::HistoryBehind), "数据库历史落后，黑名单未同步"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, earlierToday, -7 * 60 * 1000),
         "数据库已连接，黑名单 14:05 已同步，本机时钟偏差 7 分钟"},
        {Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, earlierToday, 4 * 60 * 1000),
         "数据库已连接，黑名单 14:05 已同步"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreStatusText(c.status, now), c.text);

    // The log hears of a change of state once, not of every waiting read or minute; with
    // libpq's reason.
    const StationStoreStatus offline = Status(Link::Failed, StoreProblem::Unreachable, FollowStop::None, 1);
    EXPECT_FALSE(StoreStatusChangeLogged(offline, Status(Link::Failed, StoreProblem::Unreachable, FollowStop::None, 5)));
    // The link is Failed on both sides; a different problem is enough to be logged.
    EXPECT_TRUE(StoreStatusChangeLogged(offline, Status(Link::Failed, StoreProblem::WrongPassword)));
    const StationStoreStatus back = Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, now);
    EXPECT_TRUE(StoreStatusChangeLogged(offline, back));
    EXPECT_FALSE(StoreStatusChangeLogged(back, Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, now + 60000)));
    // An offset of 600000 ms is 10 minutes, enough to be worth a line, although link, problem and
    // stop are unchanged.
    EXPECT_TRUE(StoreStatusChangeLogged(back, Status(Link::Connected, StoreProblem::None, FollowStop::None, 0, now, 600000)));
    EXPECT_TRUE(StoreStatusChangeLogged(back, Status(Link::Connected, StoreProblem::None, FollowStop::HistoryBehind)));
    const std::string line = StoreStatusLogLine(offline);
    EXPECT_NE(line.find("libpq's reason"), std::string::npos);
}

// What the operator's warning says of security, from the outbox to the decision.
TEST(StationStoreStatus, TheWarningSaysWhetherSecurityKnowsAndWhatItDecided)
{
    const long long now = QDateTime(QDate(2026, 3, 5), QTime(14, 30)).toMSecsSinceEpoch();
    const long long decidedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 14)).toMSecsSinceEpoch();
    using Link = StationStoreStatus::Link;
    using State = HitReport::State;
    // The failure stays empty even for a failed link, so the texts below rest on the link, the
    // report's state and the decision.
    const auto with = [](Link link, State state, HitDecision decision = {}) {
        StationStoreStatus status = Status(link);
        status.hit.state = state;
        status.hit.decision = decision;
        return status;
    };
    struct Case {
        StationStoreStatus status;
        std::string text;
    };
    // The link changes the words for a waiting alert, but a decision already received is still
    // shown while the link is down. The default decision adds no second line, and an empty note
    // adds no third. The note arrives as GBK bytes and must come out as UTF-8.
    const Case cases[] = {
        {with(Link::Connected, State::None), ""},
        {with(Link::Failed, State::Waiting), "尚未通知安保：等待发送"},
        {with(Link::Connected, State::Waiting), "正在通知安保…"},
        {with(Link::Failed, State::Unsaved), "未能通知安保：告警无法保存"},
        {with(Link::Connected, State::Refused), "未能通知安保：服务器拒收此告警"},
        {with(Link::Connected, State::Told), "已通知安保"},
        {with(Link::Failed, State::Told, {HitDecision::Verdict::Refuse, "chief", decidedAt, ""}),
         "已通知安保\n安保已处理：拒绝 — chief 09:14"},
        {with(Link::Connected, State::Told, {HitDecision::Verdict::Pass, "chief", decidedAt, "\xbf\xc9"}), // 可 in GBK
         "已通知安保\n安保已处理：放行 — chief 09:14\n备注：可"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitStatusText(c.status, now), c.text);
}
