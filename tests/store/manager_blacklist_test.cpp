// The blacklist manager's operations on a folder with a [Store] section: add, find and
// delete act on the server through its history and the folder's file takes the same
// change, and only that (an empty server list wipes nothing); the history of a number
// and its restore; without the server they fail with the server's reason and the list
// shows the local file; the latest read never goes by a time ahead of its arrival, and
// each lookup of it leaves a line in the server's access log.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "blacklist/blacklist_dialog.h"
#include "common/files/blacklist_file.h"
#include "common/gate/dialog_units.h"
#include "platform/gbk.h"
#include "blacklist/manager_blacklist.h"
#include "store/data/store_blacklist.h"
#include "store/data/store_reads.h"
#include "store/schema/store_schema.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

template <class T>
std::decay_t<T> Await(const std::function<void(std::function<void(T)>)>& start)
{
    std::optional<std::decay_t<T>> answer;
    start([&](T value) { answer = value; });
    QElapsedTimer timer;
    timer.start();
    while (!answer && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(std::decay_t<T>{});
}

// The manager's operations, each to its answer.
struct Manager {
    std::unique_ptr<ManagerBlacklist> blacklist = ManagerBlacklist::ForStationFolder();

    BlacklistAddResult Add(const std::string& number, const std::string& reason)
    {
        return Await<const BlacklistAddResult&>([&](auto done) { blacklist->Add(number.c_str(), reason, done); });
    }
    std::optional<bool> Find(const std::string& number)
    {
        return Await<std::optional<bool>>([&](auto done) { blacklist->Find(number.c_str(), done); });
    }
    bool Delete(const std::string& number)
    {
        return Await<bool>([&](auto done) { blacklist->Delete(number.c_str(), done); });
    }
    // The list once the server has answered (or failed).
    std::vector<std::string> Entries()
    {
        std::vector<std::string> entries;
        blacklist->LoadEntries([&](const std::vector<std::string>& lines) { entries = lines; });
        while (blacklist->Busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return entries;
    }
    ArchivedRead Latest(const std::string& number)
    {
        return Await<const ArchivedRead&>([&](auto done) { blacklist->LatestRead(number.c_str(), done); });
    }
    std::optional<std::vector<BlacklistEvent>> History(const std::string& number)
    {
        return Await<const std::optional<std::vector<BlacklistEvent>>&>(
            [&](auto done) { blacklist->History(number.c_str(), done); });
    }
    BlacklistAddResult Restore(const std::string& number)
    {
        return Await<const BlacklistAddResult&>([&](auto done) { blacklist->Restore(number.c_str(), done); });
    }
};

class ManagerOnStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        ASSERT_TRUE(admin.connected() && UpgradeStoreSchema(admin).ok());
    }

    // The folder's settings with the connection, as the given login.
    void UseStore(const std::string& login = "")
    {
        WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() +
                                                      (login.empty() ? "" : " user=" + login) + "\n");
    }

    // A manager's login (a member of the manager role only) in the folder of the desk "Gate M",
    // which the server knows.
    void UseStoreAsAManagerAtAKnownDesk()
    {
        ASSERT_TRUE(admin.exec("CREATE ROLE manager_login LOGIN IN ROLE postgres_manager").ok());
        const StoreDesk desk = TestDesk(admin, "Gate M");
        WriteFileAtomic(dir.file("store_desk.txt"), desk.id + "\n");
        UseStore("manager_login");
    }

    PgTestServer server;
    PgConnection admin{server.connection()};
    TempDir dir{true};
};

} // namespace

TEST_F(ManagerOnStore, AddFindDeleteActOnTheServerAndTheFileTakesTheSameChange)
{
    UseStore();
    WriteFileAtomic("blacklist.txt", "[BlackReason]\r\n1=x\r\n");
    Manager manager;
    const std::string number = PersonIdNumber(3);

    const BlacklistAddResult added = manager.Add(number, GbkFromUtf8("公安协查"));
    ASSERT_EQ(added.status, BlacklistAddStatus::Added);
    EXPECT_TRUE(added.text.starts_with(number + " "));
    EXPECT_EQ(manager.Add(number, "again").status, BlacklistAddStatus::AlreadyListed);
    EXPECT_EQ(IsBlacklisted(number.c_str()), 1);
    EXPECT_EQ(LoadBlacklistEntries(), std::vector<std::string>{added.text});
    EXPECT_EQ(manager.Find(number), true);
    EXPECT_EQ(manager.Entries(), std::vector<std::string>{added.text});
    EXPECT_EQ(FindServerBlacklistEntry(admin, number), true);

    EXPECT_TRUE(manager.Delete(number));
    EXPECT_EQ(IsBlacklisted(number.c_str()), 0);
    EXPECT_EQ(manager.Find(number), false);
    EXPECT_EQ(LoadBlacklistReasons().front(), "x");

    // The server away: every operation says so with libpq's reason, and the list is the
    // local file's.
    ASSERT_EQ(manager.Add(number, "r").status, BlacklistAddStatus::Added);
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(manager.Find(number), std::nullopt);
    EXPECT_FALSE(manager.Delete(number));
    const BlacklistAddResult refused = manager.Add(PersonIdNumber(5), "r");
    EXPECT_EQ(refused.status, BlacklistAddStatus::WriteFailed);
    EXPECT_TRUE(Utf8FromGbk(refused.text).starts_with("无法连接数据库服务器\n")) << Utf8FromGbk(refused.text);
    EXPECT_GT(Utf8FromGbk(manager.blacklist->FailureText()).size(), std::string("无法连接数据库服务器\n").size());
    EXPECT_EQ(manager.Entries().size(), 1u);
    EXPECT_EQ(IsBlacklisted(number.c_str()), 1);
}

// The server's list is empty (a new store, a truncated table, another database): the
// manager shows it, and the desk's own file keeps every entry; the manager's own change
// is the only one the file takes.
TEST_F(ManagerOnStore, AnEmptyServerListNeverWipesTheLocalFile)
{
    UseStore();
    WriteFileAtomic("blacklist.txt", "[BlackList]\r\n" + PersonIdNumber(1) + "=2026-01-01 10:00:00 ; a\r\n" +
                                         PersonIdNumber(2) + "=2026-01-01 10:00:00 ; b\r\n");
    Manager manager;
    EXPECT_TRUE(manager.Entries().empty());
    ASSERT_EQ(manager.Add(PersonIdNumber(3), "c").status, BlacklistAddStatus::Added);
    EXPECT_EQ(manager.Entries().size(), 1u);
    ASSERT_TRUE(admin.exec("TRUNCATE vossa.vossa_blacklist").ok());
    EXPECT_TRUE(manager.Entries().empty());
    for (int n : {1, 2, 3})
        EXPECT_EQ(IsBlacklisted(PersonIdNumber(n).c_str()), 1) << n;
    EXPECT_EQ(LoadBlacklistEntries().size(), 3u);
}

// A manager's login (a member of the manager role only) in a folder whose station is
// known to the server: the history names the login and the reason, and no desk (the
// server takes a change's desk from the session, and a manager's is none); a deleted
// number is restored with the reason of its last add, on the server and in the local file.
TEST_F(ManagerOnStore, HistoryAndRestoreUnderAManagersLogin)
{
    UseStoreAsAManagerAtAKnownDesk();
    Manager manager;
    const std::string number = PersonIdNumber(7);

    ASSERT_EQ(manager.Add(number, GbkFromUtf8("公安协查")).status, BlacklistAddStatus::Added);
    ASSERT_TRUE(manager.Delete(number));
    EXPECT_EQ(IsBlacklisted(number.c_str()), 0);

    const auto events = manager.History(number);
    ASSERT_TRUE(events.has_value());
    ASSERT_EQ(events->size(), 2u);
    EXPECT_TRUE((*events)[0].added);
    EXPECT_EQ(Utf8FromGbk(BlacklistReasonOf((*events)[0].value)), "公安协查");
    EXPECT_EQ((*events)[0].login, "manager_login");
    EXPECT_EQ((*events)[0].deskLabel, "");
    EXPECT_FALSE((*events)[1].added);
    EXPECT_LT(std::abs((*events)[1].madeAtMs - QDateTime::currentMSecsSinceEpoch()), 60000);

    const BlacklistAddResult restored = manager.Restore(number);
    ASSERT_EQ(restored.status, BlacklistAddStatus::Added);
    EXPECT_TRUE(Utf8FromGbk(restored.text).ends_with(" ; 公安协查")) << Utf8FromGbk(restored.text);
    EXPECT_EQ(IsBlacklisted(number.c_str()), 1);
    EXPECT_EQ(FindServerBlacklistEntry(admin, number), true);
    EXPECT_EQ(manager.History(number)->size(), 3u);
    EXPECT_EQ(manager.Restore(number).status, BlacklistAddStatus::AlreadyListed);
    EXPECT_TRUE(manager.History(PersonIdNumber(8))->empty());

    // The window offers the history only with a store.
    CBlackListDlg window;
    EXPECT_NE(FindControl(&window, kIdBlacklistHistory), nullptr);
    UseStore("");
    WriteStationSettings(dir.path().string(), "");
    CBlackListDlg files;
    EXPECT_EQ(FindControl(&files, kIdBlacklistHistory), nullptr);
}

// The double-click's lookup with a store: the newest read of the number, whichever
// station sent it and in whatever order, with its photo from the server; a read dated
// ahead of its arrival counts as made when it arrived. The folder's archive is not asked.
TEST_F(ManagerOnStore, LatestReadComesFromTheServerAndNeverGoesByATimeAheadOfItsArrival)
{
    UseStore();
    struct Read {
        const char* station;
        int year;
        int day;
        int person;
        const char* name;
        int photoOf; // 0: no photo
    };
    // Sent out of time order: person 3's newest read (day 9, at Gate B) arrives in the
    // middle; Gate C's later read is someone else's; Gate D's clock is years ahead.
    for (const Read& read : {Read{"Gate A", 2026, 3, 3, "甲", 1}, Read{"Gate B", 2026, 9, 3, "乙", 2},
                             Read{"Gate A", 2026, 5, 3, "丙", 0}, Read{"Gate C", 2026, 12, 4, "丁", 4},
                             Read{"Gate D", 2030, 1, 3, "戊", 0}}) {
        StoredRead stored = PersonRead(read.person,
                                       SystemTime{uint16_t(read.year), 3, 0, uint16_t(read.day), 8, 0, 0, 0}, read.name);
        stored.photo = read.photoOf ? PersonPhoto(read.photoOf) : "";
        ASSERT_EQ(StoreRead(admin, TestDesk(admin, read.station), stored), StoreReadResult::Stored);
    }
    // Gate D's read arrived on 2026-03-08, a day before Gate B's real one.
    ASSERT_TRUE(admin.exec("UPDATE vossa.vossa_reads SET received_at = '2026-03-08 08:00:00' WHERE station = 'Gate D'").ok());
    Manager manager;

    const ArchivedRead latest = manager.Latest(PersonIdNumber(3));
    ASSERT_EQ(latest.status, ArchivedRead::Status::Found);
    EXPECT_EQ(Utf8FromGbk(latest.record.name), "乙");
    EXPECT_EQ(latest.record.idNumber, PersonIdNumber(3));
    const FileContents photo = ReadWholeFile(latest.record.photoPath);
    ASSERT_EQ(photo.state, FileContents::State::Read);
    EXPECT_EQ(photo.bytes.view(), PersonPhoto(2));

    // Received later than every real read, it is the latest.
    ASSERT_TRUE(admin.exec("UPDATE vossa.vossa_reads SET received_at = '2026-03-10 08:00:00' WHERE station = 'Gate D'").ok());
    EXPECT_EQ(Utf8FromGbk(manager.Latest(PersonIdNumber(3)).record.name), "戊");

    EXPECT_EQ(manager.Latest(PersonIdNumber(7)).status, ArchivedRead::Status::NotFound);
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(manager.Latest(PersonIdNumber(3)).status, ArchivedRead::Status::Unreachable);
}

// Each lookup of a number's latest read on the server leaves one line in the access log:
// the manager's login and program, the desk's station label, the number and the reads
// found. Without the line the lookup fails as an absent server would.
TEST_F(ManagerOnStore, ALookupLeavesOneLineInTheAccessLog)
{
    ASSERT_TRUE(admin.exec("CREATE ROLE manager_login LOGIN IN ROLE postgres_manager").ok());
    ASSERT_EQ(StoreRead(admin, TestDesk(admin, "Gate A"), PersonRead(3, SystemTime{2026, 3, 0, 3, 8, 0, 0, 0})),
              StoreReadResult::Stored);
    WriteStationSettings(dir.path().string(),
                         "[Store]\nConnection=" + server.connection() + " user=manager_login\nStation=Desk 7\n");
    Manager manager;
    EXPECT_EQ(manager.Latest(PersonIdNumber(3)).status, ArchivedRead::Status::Found);
    EXPECT_EQ(manager.Latest(PersonIdNumber(7)).status, ArchivedRead::Status::NotFound);

    const std::vector<std::string> written = {
        "manager_login | blacklist | Desk 7 | lookup | " + PersonIdNumber(3) + " | 1",
        "manager_login | blacklist | Desk 7 | lookup | " + PersonIdNumber(7) + " | 0",
    };
    EXPECT_EQ(AccessLogLines(admin), written);

    // The log takes no more lines.
    ASSERT_TRUE(admin.exec("ALTER TABLE vossa.vossa_access_log ADD CONSTRAINT log_full CHECK (false) NOT VALID").ok());
    EXPECT_EQ(manager.Latest(PersonIdNumber(3)).status, ArchivedRead::Status::Unreachable);
    EXPECT_EQ(AccessLogLines(admin), written);
}
