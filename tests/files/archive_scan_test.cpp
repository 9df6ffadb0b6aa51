// The slot layout of one read of the index: which sections count as which slot, under
// the profile rules the per-call functions follow.
#include "common/files/archive_scan.h"

#include "platform/profile.h"
#include "platform/profile_lines.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(ArchiveScan, SlotsAreTheFirstSectionOfEachFiveDigitName)
{
    const std::string text =
        "[Summary]\r\ncounter=7\r\n"
        "[00001]\r\nInfo=a1\r\n"
        "[00001]\r\nInfo=second copy\r\nAddress=only in the copy\r\n"
        "[1]\r\nInfo=not a slot name\r\n"
        "[012345]\r\nInfo=not a slot name either\r\n"
        "[-0001]\r\nInfo=minus one\r\n"
        "[00000]\r\nINFO = zero \r\n"
        "[ 123456 ]\r\nTimeStamp=t\r\n"
        "[2000000000]\r\nAddress='far'\r\n";
    TempDir dir;
    const std::string path = dir.file("persons.txt");
    std::ofstream(path, std::ios::binary) << text;
    const ArchiveScan archive = ArchiveScan::Load(path.c_str());

    EXPECT_EQ(archive.Counter(), 7u);
    EXPECT_EQ(archive.Slots(), (std::vector<int>{1, 123456, 2000000000}));
    // Each value as the per-call profile function reads it from the same file.
    struct Case {
        int slot;
        const char* section;
        const char* key;
    };
    for (const Case& c : {Case{1, "00001", "Info"}, Case{1, "00001", "Address"}, Case{0, "00000", "Info"},
                          Case{-1, "-0001", "Info"}, Case{123456, "123456", "TimeStamp"},
                          Case{2000000000, "2000000000", "Address"}, Case{2, "00002", "Info"}}) {
        SCOPED_TRACE(c.section);
        char expected[64];
        GetPrivateProfileString(c.section, c.key, "", expected, sizeof expected, path.c_str());
        const ArchiveSlotValues* values = archive.Slot(c.slot);
        const std::string_view key = c.key;
        const auto value = !values                ? std::nullopt
                           : key == "Info"      ? values->info
                           : key == "Address"   ? values->address
                                                : values->timeStamp;
        EXPECT_EQ(std::string(StripProfileQuotes(value.value_or(""))), expected) << "quotes stay on until read";
    }
    char address[8];
    archive.ReadAddress(2000000000, address, sizeof address);
    EXPECT_STREQ(address, "far");
}

// A slot without an Address, and an archive with no bytes at all, read as an empty
// Address (never a copy from no bytes).
TEST(ArchiveScan, MissingAddressReadsEmpty)
{
    for (const std::string_view text : {std::string_view(), std::string_view("[00001]\r\nInfo=a1\r\n")}) {
        const ArchiveScan archive{FileBytes(text)};
        char address[8] = "stale";
        archive.ReadAddress(1, address, sizeof address);
        EXPECT_STREQ(address, "");
    }
}

TEST(ArchiveScan, MissingFileHasNoSlots)
{
    TempDir dir;
    const ArchiveScan archive = ArchiveScan::Load(dir.file("persons.txt").c_str());
    EXPECT_EQ(archive.Counter(), 0u);
    EXPECT_TRUE(archive.Slots().empty());
    EXPECT_EQ(archive.Slot(1), nullptr);
}
