// The security console's list without a window or server: looks merged by hit, the first
// look's rows not announced and later ones once, decided rows never; the filter by desk
// (a sighting belongs to both its desks), state and day; a decision in words.
#include "blacklist/alert_list.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

AlertRow Row(long long id, const char* desk, const char* readAt, HitDecision::Verdict verdict = HitDecision::Verdict::Open,
             const char* otherDesk = "")
{
    AlertRow row;
    row.id = id;
    row.deskId = desk;
    row.station = std::string("Gate ") + desk;
    row.readAt = readAt;
    row.sighting = *otherDesk != '\0';
    row.otherDeskId = otherDesk;
    row.otherStation = std::string("Gate ") + otherDesk;
    row.decision.verdict = verdict;
    return row;
}

std::vector<long long> Ids(const std::vector<AlertRow>& rows)
{
    std::vector<long long> ids;
    for (const AlertRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

TEST(AlertList, AnnouncesOnlyOpenHitsThatArriveAfterTheFirstLook)
{
    AlertList list;
    EXPECT_TRUE(list.Apply({Row(3, "A", "2026-03-02 09:00:00"), Row(1, "A", "2026-03-01 09:00:00")}, true).empty());
    // A change of a held row, a new decided one and a new open one.
    const std::vector<AlertRow> arrived =
        list.Apply({Row(3, "A", "2026-03-02 09:00:00", HitDecision::Verdict::Pass),
                    Row(4, "B", "2026-03-02 09:01:00", HitDecision::Verdict::Refuse), Row(5, "B", "2026-03-02 09:02:00")},
                   false);
    EXPECT_EQ(Ids(arrived), std::vector<long long>{5});
    // Newest first, each hit once; a whole look after the link came back brings what was missed.
    EXPECT_EQ(Ids(list.Rows()), (std::vector<long long>{5, 4, 3, 1}));
    EXPECT_EQ(Ids(list.Apply({Row(6, "A", "2026-03-02 09:03:00"), Row(5, "B", "2026-03-02 09:02:00")}, true)),
              std::vector<long long>{6});
    EXPECT_EQ(Ids(list.Rows()), (std::vector<long long>{6, 5}));
}

TEST(AlertList, TheFilterShowsByDeskStateAndDay)
{
    AlertList list;
    list.Apply({Row(1, "A", "2026-03-01 09:00:00"), Row(2, "A", "2026-03-01 10:00:00", HitDecision::Verdict::Pass),
                Row(3, "B", "2026-03-02 08:00:00", HitDecision::Verdict::Refuse),
                Row(4, "C", "2026-03-02 08:30:00", HitDecision::Verdict::Open, "A")},
               true);
    struct Case {
        AlertFilter filter;
        std::vector<long long> shown;
    };
    using State = AlertFilter::State;
    const std::vector<Case> cases = {
        {{"", State::Any, ""}, {4, 3, 1}}, // open ones and today's (2026-03-02)
        {{"", State::Any, "2026-03-01"}, {2, 1}},
        {{"A", State::Any, "2026-03-01"}, {2, 1}},
        {{"A", State::Any, ""}, {4, 1}}, // the sighting at C and A counts for A
        {{"", State::Open, ""}, {4, 1}},
        {{"", State::Refuse, ""}, {3}},
        {{"", State::Pass, "2026-03-01"}, {2}},
        {{"B", State::Open, ""}, {}},
    };
    for (const Case& test : cases) {
        std::vector<long long> shown;
        for (const AlertRow* row : list.Shown(test.filter, "2026-03-02"))
            shown.push_back(row->id);
        EXPECT_EQ(shown, test.shown) << test.filter.deskId << " " << int(test.filter.state) << " " << test.filter.day;
    }
    const auto desks = list.Desks();
    ASSERT_EQ(desks.size(), 3u);
    EXPECT_EQ(desks.front(), (std::pair<std::string, std::string>{"A", "Gate A"}));
}

TEST(AlertList, ADecisionInWords)
{
    const long long now = QDateTime(QDate(2026, 3, 2), QTime(15, 0)).toMSecsSinceEpoch();
    EXPECT_EQ(AlertDecisionText({}, now), "未处理");
    const HitDecision refused{HitDecision::Verdict::Refuse, "chief", QDateTime(QDate(2026, 3, 2), QTime(9, 14)).toMSecsSinceEpoch(),
                              "\xd6\xa4\xbc\xfe\xbf\xc9\xd2\xc9"}; // 证件可疑 in GBK
    EXPECT_EQ(AlertDecisionText(refused, now), "拒绝 — chief 09:14：证件可疑");
    const HitDecision passed{HitDecision::Verdict::Pass, "chief", QDateTime(QDate(2026, 3, 1), QTime(9, 14)).toMSecsSinceEpoch(),
                             ""};
    EXPECT_EQ(AlertDecisionText(passed, now), "放行 — chief 03-01 09:14");
}

} // namespace
