// The password file: hashed storage, the empty-file and missing-file rules, the byte limit.
#include "common/files/password_store.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks StorePassword and VerifyPassword against a real Config.dat in a temporary folder. Neither
// call takes a path, so both have to find the file in m_dir. Every test gets a fresh folder, puts
// the file into the state it needs and then asks VerifyPassword; Stored() reads the raw bytes for
// the tests that look at the file itself. StorePassword answers 1 when it stored, 2 when the two
// entries differ and 0 when the file cannot be written.
class PasswordStore : public ::testing::Test {
protected:
    TempDir m_dir{true};

    // A missing file reads as "<missing>", so it cannot pass for the empty file, which reads as
    // "".
    std::string Stored() const { return ReadFileBytes(m_dir.file("Config.dat")).value_or("<missing>"); }
};

} // namespace

TEST_F(PasswordStore, WithoutTheFileNoPasswordIsAccepted)
{
    EXPECT_FALSE(VerifyPassword(""));
    EXPECT_FALSE(VerifyPassword("secret"));
}

TEST_F(PasswordStore, EmptyFileStandsForTheEmptyPassword)
{
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("Config.dat"), ""));
    EXPECT_TRUE(VerifyPassword(""));
    EXPECT_FALSE(VerifyPassword("x"));
}

TEST_F(PasswordStore, StoredPasswordIsHashedAndVerifies)
{
    ASSERT_EQ(StorePassword("s3cret", "s3cret"), 1);
    const std::string stored = Stored();
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(VerifyPassword("s3cret"));
    EXPECT_FALSE(VerifyPassword("s3creT"));
    EXPECT_FALSE(VerifyPassword("s3cre"));
    EXPECT_FALSE(VerifyPassword(""));

    // Two stores of the same password differ (salted).
    ASSERT_EQ(StorePassword("s3cret", "s3cret"), 1);
    EXPECT_NE(Stored(), stored);
    EXPECT_TRUE(VerifyPassword("s3cret"));
}

TEST_F(PasswordStore, DifferingEntriesStoreNothing)
{
    ASSERT_EQ(StorePassword("old", "old"), 1);
    const std::string before = Stored();
    EXPECT_EQ(StorePassword("new1", "new2"), 2);
    // The trailing space counts as a difference: entries are not trimmed before they are compared.
    EXPECT_EQ(StorePassword("new", "new "), 2);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(VerifyPassword("old"));
}

TEST_F(PasswordStore, ChangeToTheEmptyPasswordLeavesAnEmptyFile)
{
    ASSERT_EQ(StorePassword("old", "old"), 1);
    ASSERT_EQ(StorePassword("", ""), 1);
    EXPECT_EQ(Stored(), "");
    EXPECT_TRUE(VerifyPassword(""));
    EXPECT_FALSE(VerifyPassword("old"));
}

TEST_F(PasswordStore, TenBytesCountAndAChineseCharacterTakesTwo)
{
    const std::string chinese = GbkFromUtf8("口令") + "123456"; // 4 + 6 bytes
    ASSERT_EQ(chinese.size(), kPasswordMaxBytes);
    ASSERT_EQ(StorePassword(chinese, chinese), 1);
    EXPECT_TRUE(VerifyPassword(chinese));
    // Only the last digit is missing, so the tenth byte must count.
    EXPECT_FALSE(VerifyPassword(chinese.substr(0, 9)));

    ASSERT_EQ(StorePassword("0123456789", "0123456789"), 1);
    EXPECT_TRUE(VerifyPassword("0123456789"));
    EXPECT_FALSE(VerifyPassword("012345678"));
}

TEST_F(PasswordStore, UnreadableOrForeignFileAcceptsNothing)
{
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("Config.dat"), "abc"));
    EXPECT_FALSE(VerifyPassword("abc"));
    EXPECT_FALSE(VerifyPassword(""));

    std::filesystem::remove(m_dir.file("Config.dat"));
    // A folder under the file's name can be neither read nor replaced as a file.
    std::filesystem::create_directory(m_dir.file("Config.dat"));
    EXPECT_FALSE(VerifyPassword(""));
    EXPECT_EQ(StorePassword("new", "new"), 0);
}
