// Creating the save folder level by level.
#include "platform/files.h"
#include "tamsik/path_folders.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(CreatePathFolders, CreatesEveryMissingLevelUpToTheLastSeparator)
{
    TempDir dir(true);
    EXPECT_TRUE(CreatePathFolders("data/bmp/"));
    EXPECT_TRUE(DirectoryExists("data/bmp"));
    // Whatever follows the last separator counts as a file name, so a, a/b and a/b/c are made but
    // photo.bmp is not.
    EXPECT_TRUE(CreatePathFolders((dir.dir() + "a/b/c/photo.bmp").c_str()));
    EXPECT_TRUE(DirectoryExists(dir.file("a/b/c")));
    EXPECT_FALSE(FileExists(dir.file("a/b/c/photo.bmp")));
    EXPECT_TRUE(CreatePathFolders("data/bmp/")); // already there
}

TEST(CreatePathFolders, FailsWithoutASeparatorOrWhenALevelCannotBeMade)
{
    TempDir dir(true);
    // With no separator the path names no folder level, so the call fails and creates nothing.
    EXPECT_FALSE(CreatePathFolders("bmp"));
    EXPECT_FALSE(DirectoryExists("bmp"));
    // A plain file occupies the first level, so "file/" cannot become a folder.
    ASSERT_TRUE(WriteFileAtomic("file", "x"));
    EXPECT_FALSE(CreatePathFolders("file/bmp/"));
}

} // namespace
