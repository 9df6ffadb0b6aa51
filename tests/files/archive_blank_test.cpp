// Blanking archive slots (an erasure, or the desk's retention) and masking a record.
#include "common/files/archive_blank.h"

#include "card_text.h"
#include "settings_archive.h"
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "common/files/archive_scan.h"
#include "common/record/identity_record.h"
#include "common/record/record_mask.h"
#include "common/record/settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const char* const kKept = "110105194912310021";
const char* const kGone = "44030419800101123X";

class ArchiveBlank : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(save);
        SetSavePath(save.c_str());
        SetMaxCount(100);
        for (const char* number : {kKept, kGone, kKept, kGone}) {
            ASSERT_TRUE(WriteFileAtomic(save + "basemsg.txt", CardTextWithNumber(number)));
            ASSERT_TRUE(WriteFileAtomic(save + "image.bmp", std::string("photo of ") + number));
            ASSERT_TRUE(ArchiveLastRead(SettingsArchive()).archived);
        }
    }

    bool HasCard(int slot) const
    {
        uint8_t message[kBaseMessageSize];
        return ArchiveScan::Load((save + "persons.txt").c_str()).ReadInfo(slot, message);
    }

    TempDir dir{true};
    const std::string save = dir.file("save") + "/";
};

} // namespace

TEST_F(ArchiveBlank, OnlyThePickedSlotsLoseTheirCardAndPhoto)
{
    const auto before = ReadFileBytes(save + "persons.txt");
    const auto blanked =
        BlankArchiveSlots(save, [](const std::string& number, const SystemTime&) { return number == kGone; });
    ASSERT_TRUE(blanked);
    ASSERT_EQ(blanked->size(), 2u);
    EXPECT_EQ((*blanked)[0].slot, 2);
    EXPECT_TRUE(HasCard(1) && HasCard(3));
    EXPECT_FALSE(HasCard(2) || HasCard(4));
    EXPECT_TRUE(FileExists(ArchivePhotoPath(save, kKept, "00001")));
    EXPECT_FALSE(FileExists(ArchivePhotoPath(save, kGone, "00002")));
    // Nothing else changed: the file is the old one less the four lines of two slots.
    const auto after = ReadFileBytes(save + "persons.txt");
    ASSERT_TRUE(before && after);
    EXPECT_LT(after->size(), before->size());
    EXPECT_EQ(std::string(after->begin(), after->begin() + 40), std::string(before->begin(), before->begin() + 40));

    // Nothing more to blank: the file stays as it is, and that is no failure.
    const auto again =
        BlankArchiveSlots(save, [](const std::string& number, const SystemTime&) { return number == kGone; });
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
    EXPECT_EQ(ReadFileBytes(save + "persons.txt"), after);
    // The ring goes on past a blanked slot.
    ASSERT_TRUE(WriteFileAtomic(save + "basemsg.txt", CardTextWithNumber(kKept)));
    ASSERT_TRUE(ArchiveLastRead(SettingsArchive()).archived);
    EXPECT_TRUE(HasCard(5));
}

TEST_F(ArchiveBlank, TheDesksRetentionTakesReadsOlderThanItsDays)
{
    const SystemTime now = GetLocalTime();
    SystemTime later = now;
    later.wYear = static_cast<uint16_t>(now.wYear + 1);
    const auto none = BlankArchiveSlots(save, [&](const std::string&, const SystemTime& stamp) {
        return OlderThanDays(stamp, now, 30);
    });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    const auto all = BlankArchiveSlots(save, [&](const std::string&, const SystemTime& stamp) {
        return OlderThanDays(stamp, later, 30);
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 4u);

    const SystemTime march1{2026, 3, 0, 1, 23, 59, 0, 0};
    const struct {
        SystemTime today;
        int days;
        bool older;
    } cases[] = {
        {{2026, 3, 0, 31, 0, 0, 0, 0}, 30, false}, // 30 whole days later: still kept
        {{2026, 4, 0, 1, 0, 0, 0, 0}, 30, true},
        {{2026, 3, 0, 2, 0, 0, 0, 0}, 0, false},   // off
        {{2027, 3, 0, 1, 0, 0, 0, 0}, 365, false},
        {{2027, 3, 0, 2, 0, 0, 0, 0}, 365, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OlderThanDays(march1, c.today, c.days), c.older) << c.today.wYear << "-" << c.today.wMonth << "-"
                                                                  << c.today.wDay << " " << c.days;
}

TEST(RecordMask, NumbersAndAddressesAsAMaskedLoginSeesThem)
{
    const struct {
        const char* number;
        const char* masked;
    } numbers[] = {
        {"110101199003071234", "110101********1234"},
        {"DEU110080123101", "DEU********3101"},
        {"12345", "*2345"},
        {"", ""},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(MaskIdNumber(c.number), c.masked) << c.number;
    IdentityRecord record{};
    CopyGbk(record.idNumber, sizeof record.idNumber, "110101199003071234");
    CopyGbk(record.address, sizeof record.address, GbkFromUtf8("云溪省青禾市白鹭区柳荫路1号"));
    CopyGbk(record.latestAddress, sizeof record.latestAddress, "Room 12, Lane 3");
    MaskIdentityRecord(record);
    EXPECT_STREQ(record.idNumber, "110101********1234");
    EXPECT_EQ(Utf8FromGbk(record.address), "云溪省青禾市");
    EXPECT_STREQ(record.latestAddress, "Room 1");
}
