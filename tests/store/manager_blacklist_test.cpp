// The blacklist manager's operations on a folder with a [Store] section: add, find and
// delete act on the server and the folder's file follows; without the server they fail
// with a message and the list shows the local mirror.
#include "pg_test_server.h"
#include "store_fixture.h"

#include "blacklist_file.h"
#include "gbk.h"
#include "manager_blacklist.h"
#include "store_blacklist.h"
#include "store_schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

TEST(ManagerBlacklistOnStore, AddFindDeleteActOnTheServerAndTheFileFollows)
{
    PgTestServer server;
    ASSERT_EQ(server.error(), "");
    TempDir dir(true);
    WriteStationSettings(dir.path().string(), "[Store]\nConnection=" + server.connection() + "\n");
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
