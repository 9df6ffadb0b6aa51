// The blacklist manager's operations on a folder with a [Store] section: add, find and
// delete act on the server and the folder's file follows; without the server they fail
// with a message and the list shows the local mirror.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "blacklist_file.h"
#include "gbk.h"
#include "manager_blacklist.h"
#include "store_blacklist.h"
#include "store_reads.h"
#include "store_schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

TEST(ManagerBlacklistOnStore, AddFindDeleteActOnTheServerAndTheFileFollows)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    PgConnection admin(server.connection());
    ASSERT_TRUE(UpgradeStoreSchema(admin).ok());
    WriteFileAtomic("blacklist.txt", "[BlackReason]\r\n1=x\r\n");
    const std::unique_ptr<ManagerBlacklist> manager = ManagerBlacklist::ForStationFolder();
    const std::string number = PersonIdNumber(3);

    const BlacklistAddResult added = manager->Add(number.c_str(), GbkFromUtf8("公安协查"));
    ASSERT_EQ(added.status, BlacklistAddStatus::Added);
    EXPECT_TRUE(added.text.starts_with(number + " "));
    EXPECT_EQ(manager->Add(number.c_str(), "again").status, BlacklistAddStatus::AlreadyListed);
    EXPECT_EQ(IsBlacklisted(number.c_str()), 1);
    EXPECT_EQ(manager->Find(number.c_str()), true);
    EXPECT_EQ(manager->LoadEntries(), std::vector<std::string>{added.text});

    PgConnection other(server.connection());
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(FindServerBlacklistEntry(other, number), true);

    EXPECT_TRUE(manager->Delete(number.c_str()));
    EXPECT_EQ(IsBlacklisted(number.c_str()), 0);
    EXPECT_EQ(manager->Find(number.c_str()), false);
    EXPECT_EQ(LoadBlacklistReasons().front(), "x");

    // The server away: every operation says so, and the list is the local file's.
    ASSERT_EQ(manager->Add(number.c_str(), "r").status, BlacklistAddStatus::Added);
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(manager->Find(number.c_str()), std::nullopt);
    EXPECT_FALSE(manager->Delete(number.c_str()));
    EXPECT_EQ(manager->Add(PersonIdNumber(5).c_str(), "r").status, BlacklistAddStatus::WriteFailed);
    EXPECT_EQ(manager->FailureText(), GbkFromUtf8("无法连接数据库服务器"));
    EXPECT_EQ(manager->LoadEntries().size(), 1u);
    EXPECT_EQ(IsBlacklisted(number.c_str()), 1);
}

// The double-click's lookup with a store: the newest read of the number by its time
// record, whichever station sent it and in whatever order, with its photo from the
// server; the folder's own archive is not asked.
TEST(ManagerBlacklistOnStore, LatestReadComesFromTheServerAcrossStations)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
    PgConnection connection(server.connection());
    ASSERT_TRUE(connection.connected() && UpgradeStoreSchema(connection).ok());
    struct Read {
        const char* station;
        int day;
        int person;
        const char* name;
        int photoOf; // 0: no photo
    };
    // Sent out of time order: person 3's newest read (day 9, at Gate B) arrives in the
    // middle; Gate C's later read is someone else's.
    for (const Read& read : {Read{"Gate A", 3, 3, "甲", 1}, Read{"Gate B", 9, 3, "乙", 2},
                             Read{"Gate A", 5, 3, "丙", 0}, Read{"Gate C", 12, 4, "丁", 4}}) {
        StoredRead stored = PersonRead(read.person, SystemTime{2026, 3, 0, uint16_t(read.day), 8, 0, 0, 0}, read.name);
        stored.photo = read.photoOf ? PersonPhoto(read.photoOf) : "";
        ASSERT_EQ(StoreRead(connection, TestDesk(connection, read.station), stored), StoreReadResult::Stored);
    }
    const std::unique_ptr<ManagerBlacklist> manager = ManagerBlacklist::ForStationFolder();

    const ArchivedRead latest = manager->LatestRead(PersonIdNumber(3).c_str());
    ASSERT_EQ(latest.status, ArchivedRead::Status::Found);
    EXPECT_EQ(Utf8FromGbk(latest.record.name), "乙");
    EXPECT_EQ(latest.record.idNumber, PersonIdNumber(3));
    const FileContents photo = ReadWholeFile(latest.record.photoPath);
    ASSERT_EQ(photo.state, FileContents::State::Read);
    EXPECT_EQ(photo.bytes.view(), PersonPhoto(2));

    EXPECT_EQ(manager->LatestRead(PersonIdNumber(7).c_str()).status, ArchivedRead::Status::NotFound);
    ASSERT_TRUE(server.stop());
    EXPECT_EQ(manager->LatestRead(PersonIdNumber(3).c_str()).status, ArchivedRead::Status::Unreachable);
}
