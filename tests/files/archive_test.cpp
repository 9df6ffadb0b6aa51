// The archive on real files: the ring of slots, the photo per slot, damaged entries and
// ID numbers that must not lead the archive out of its folder.
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "settings_archive.h"

#include "card_text.h"
#include "file_size_limit.h"
#include "platform/files.h"
#include "common/record/identity_record.h"
#include "old_leftover.h"
#include "platform/profile.h"
#include "common/record/settings.h"
#include "platform/systime.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kOld = "110105194912310021";
const char* const kNew = "44030419800101123X";

class Archive : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(m_save);
        SetSavePath(m_save.c_str());
        SetMaxCount(100);
    }

    void LastRead(std::string_view idNumber, const std::string& photo = "photo of the new read")
    {
        ASSERT_TRUE(WriteFileAtomic(m_save + "basemsg.txt", CardTextWithNumber(idNumber)));
        ASSERT_TRUE(WriteFileAtomic(m_save + "image.bmp", photo));
    }

    // An earlier read in a slot, and the counter; a whole index also holds the slot the
    // counter names.
    void Seed(int counter, const std::string& slot, const std::string& info)
    {
        std::vector<ProfileWrite> writes{{"Summary", "counter", ArchiveSlotName(counter)}};
        if (counter >= 1)
            writes.push_back({ArchiveSlotName(counter), "Info", EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize)});
        writes.push_back({slot, "Info", info});
        ASSERT_TRUE(WritePrivateProfileBatch(Index().c_str(), writes));
    }

    void SeedPhoto(std::string_view number, const std::string& slot)
    {
        ASSERT_TRUE(WriteFileAtomic(Photo(number, slot), "old photo"));
    }

    std::string Index() const { return m_save + "persons.txt"; }
    std::string Photo(std::string_view number, const std::string& slot) const
    {
        return m_save + "P" + std::string(number) + "_" + slot + ".bmp";
    }

    std::string Counter() const
    {
        char value[32];
        GetPrivateProfileString("Summary", "counter", "<none>", value, sizeof value, Index().c_str());
        return value;
    }

    // The ID number stored in a slot's "Info", or "<damaged>".
    std::string StoredNumber(const std::string& slot) const
    {
        uint8_t message[kBaseMessageSize];
        if (!GetPrivateProfileStruct(slot.c_str(), "Info", message, sizeof message, Index().c_str()))
            return "<damaged>";
        return IdNumberFromBaseMessage(message);
    }

    std::string Read(const std::string& path) const { return ReadFileBytes(path).value_or("<missing>"); }

    TempDir m_dir{true};
    std::string m_save = m_dir.dir() + "save/";
};

} // namespace

TEST_F(Archive, FirstReadCreatesTheIndexAndThePhoto)
{
    LastRead(kNew, "first photo");
    EXPECT_TRUE(ArchiveLastRead(SettingsArchive()).archived);

    EXPECT_EQ(Counter(), "00001");
    EXPECT_EQ(StoredNumber("00001"), kNew);
    EXPECT_EQ(Read(Photo(kNew, "00001")), "first photo");
    SystemTime stamp{};
    ASSERT_TRUE(GetPrivateProfileStruct("00001", "TimeStamp", &stamp, sizeof stamp, Index().c_str()));
    EXPECT_GE(stamp.wYear, 2024);
    EXPECT_GE(stamp.wMonth, 1);
    EXPECT_LE(stamp.wMonth, 12);

    // The same card again fills the next slot with a photo of its own.
    LastRead(kNew, "second photo");
    ArchiveLastRead(SettingsArchive());
    EXPECT_EQ(Counter(), "00002");
    EXPECT_EQ(StoredNumber("00002"), kNew);
    EXPECT_EQ(Read(Photo(kNew, "00001")), "first photo");
    EXPECT_EQ(Read(Photo(kNew, "00002")), "second photo");
}

TEST_F(Archive, MissingLastReadArchivesNothing)
{
    EXPECT_FALSE(ArchiveLastRead(SettingsArchive()).archived);
    EXPECT_FALSE(FileExists(Index()));
}

struct RingCase {
    const char* name;
    int counter;
    int maxCount;
    const char* slot;
    const char* newNumber;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class ArchiveRing : public Archive, public ::testing::WithParamInterface<RingCase> {};

TEST_P(ArchiveRing, ReplacesTheNextSlotWithItsPhoto)
{
    const RingCase c = GetParam();
    SetMaxCount(c.maxCount);
    Seed(c.counter, c.slot, EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize));
    SeedPhoto(kOld, c.slot);
    SeedPhoto(kOld, "00003"); // another slot's photo, not to be touched

    LastRead(c.newNumber, "new photo");
    ArchiveLastRead(SettingsArchive());

    EXPECT_EQ(Counter(), c.slot);
    EXPECT_EQ(StoredNumber(c.slot), c.newNumber);
    EXPECT_EQ(Read(Photo(c.newNumber, c.slot)), "new photo");
    if (std::string(c.newNumber) != kOld) {
        EXPECT_FALSE(FileExists(Photo(kOld, c.slot)));
    }
    EXPECT_EQ(Read(Photo(kOld, "00003")), "old photo");
}

INSTANTIATE_TEST_SUITE_P(Slots, ArchiveRing,
                         ::testing::Values(RingCase{"Wrap", 100, 100, "00001", kNew},
                                           RingCase{"MaxCountLowered", 7, 5, "00001", kNew},
                                           RingCase{"MaxCountZero", 3, 0, "00001", kNew},
                                           RingCase{"OldSlotAfterAWrap", 41, 100, "00042", kNew},
                                           RingCase{"SamePersonSameSlot", 100, 100, "00001", kOld}),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST(ArchiveSlots, NextSlotStaysInTheRing)
{
    EXPECT_EQ(NextArchiveSlot(0, 100), 1);
    EXPECT_EQ(NextArchiveSlot(99, 100), 100);
    EXPECT_EQ(NextArchiveSlot(-1, 100), 1); // a counter of "-1" would otherwise give slot 00000
    EXPECT_EQ(NextArchiveSlot(5, -3), 1);
    EXPECT_EQ(ArchiveSlotName(7), "00007");
    EXPECT_EQ(ArchiveSlotName(100000), "100000");
}

// No number is taken from a damaged "Info"; the slot's photo, which the index then names
// no longer, goes as any unnamed photo of a written slot does.
TEST_F(Archive, DamagedInfoIsOverwritten)
{
    const std::string good = EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize);
    std::string badChecksum = good;
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    for (const std::string& damaged : {badChecksum, good.substr(2), good + "00"}) {
        Seed(0, "00001", damaged);
        LastRead(kNew);
        ArchiveLastRead(SettingsArchive());

        EXPECT_EQ(StoredNumber("00001"), kNew);
        EXPECT_EQ(Read(Photo(kNew, "00001")), "photo of the new read");
    }
}

// Photos no slot names: a killed writer leaves the new copy before the index names it
// (the next write goes to the same slot), or the replaced photo after the index stopped
// naming it (the slot written last). Writing a slot removes the photos and photo
// temporary files of that slot and of the slot written before that the index does not
// name; the photos it names and other slots' files stay.
TEST_F(Archive, UnnamedPhotosOfTheWrittenSlotsGo)
{
    const char* const kThird = "37010219901231002x";
    Seed(2, "00002", EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize));
    SeedPhoto(kOld, "00002");
    SeedPhoto(kNew, "00002");  // replaced in slot 2, not removed before the kill
    SeedPhoto(kThird, "00003"); // copied for slot 3, index never replaced
    ASSERT_TRUE(WriteFileAtomic(m_save + ".P" + kThird + "_00003.bmp.tmp", "half a photo"));
    MakeOldLeftover(m_save + ".P" + kThird + "_00003.bmp.a1B2c3");
    // Hidden files of the same slot that no writer of ours made stay.
    ASSERT_TRUE(WriteFileAtomic(m_save + ".P" + kThird + "_00003.bmp.backup", "the user's copy"));
    ASSERT_TRUE(WriteFileAtomic(m_save + ".P" + kThird + "_00003.bmp.tmp.1", "the user's copy"));
    SeedPhoto(kThird, "00001"); // slot 1 is not written: its photo stays
    ASSERT_TRUE(WriteFileAtomic(m_save + "P123_00003.bmp", "not an archive photo"));

    LastRead(kOld, "new photo");
    ArchiveLastRead(SettingsArchive());

    EXPECT_EQ(Counter(), "00003");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_save))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".P37010219901231002x_00003.bmp.backup",
                                              ".P37010219901231002x_00003.bmp.tmp.1",
                                              "P110105194912310021_00002.bmp", "P110105194912310021_00003.bmp",
                                              "P123_00003.bmp", "P37010219901231002x_00001.bmp", "basemsg.txt",
                                              "image.bmp", "persons.txt", "persons.txt.lock"}));
    EXPECT_EQ(Read(Photo(kOld, "00003")), "new photo");
}

// A card whose check character is a lower-case "x" is archived with its photo; numbers of
// any other shape still name no photo.
TEST_F(Archive, LowerCaseXNumberKeepsItsPhoto)
{
    LastRead("11010519491231002x", "photo x");
    ArchiveLastRead(SettingsArchive());
    EXPECT_EQ(StoredNumber("00001"), "11010519491231002x");
    EXPECT_EQ(Read(Photo("11010519491231002x", "00001")), "photo x");
}

// A foreigner's card of 2017: its 15-character number names its photo, and a later read
// into the same slot removes that photo again.
TEST_F(Archive, ForeignersCardKeepsItsPhotoUntilItsSlotIsReused)
{
    std::string foreigner = CardTextWithNumber("GBR910086021401");
    for (size_t i = 0; i < 3; ++i) // the nationality follows the number
        foreigner[152 + 2 * i] = "GBR"[i];
    foreigner[kCardKindOffset] = 'I';
    ASSERT_TRUE(WriteFileAtomic(m_save + "basemsg.txt", foreigner));
    ASSERT_TRUE(WriteFileAtomic(m_save + "image.bmp", "foreigner's photo"));
    SetMaxCount(1);
    ArchiveLastRead(SettingsArchive());
    EXPECT_EQ(StoredNumber("00001"), "GBR910086021401");
    EXPECT_EQ(Read(Photo("GBR910086021401", "00001")), "foreigner's photo");

    LastRead(kNew);
    ArchiveLastRead(SettingsArchive());
    EXPECT_EQ(StoredNumber("00001"), kNew);
    EXPECT_FALSE(FileExists(Photo("GBR910086021401", "00001")));
}

TEST(ArchivePhotoNames, AcceptedNumbersNameThePhotoAndAnyOtherNumberTheSlotAlone)
{
    EXPECT_EQ(ArchivePhotoFileName("44030419800101123X", "00042"), "P44030419800101123X_00042.bmp");
    EXPECT_EQ(ArchivePhotoPath("/save/", "440304198001011234", "00001"), "/save/P440304198001011234_00001.bmp");
    EXPECT_EQ(ArchivePhotoFileName("44030419800101123x", "00042"), "P44030419800101123x_00042.bmp");
    EXPECT_EQ(ArchivePhotoFileName("GBR910086021401", "00042"), "PGBR910086021401_00042.bmp");
    for (const char* number : {"", "../../x", "4403041980010112xx", "44030419800101123y", "4403041980010112/X",
                               "4403041980010112345", "x4403041980010112", "GB/910086021401", "gbr910086021401",
                               "GBR91008602140", "..R910086021401", "/", "\x01\x1f"})
        EXPECT_EQ(ArchivePhotoFileName(number, "00001"), "P_00001.bmp") << number;
    EXPECT_EQ(ArchivePhotoFileName("44030419800101123X", "../1"), "");
    EXPECT_EQ(ArchivePhotoPath("/save/", "../../x", "00001"), "/save/P_00001.bmp");
}

namespace {

// Every file under the folder with its content, except the archive index and its lock.
std::map<std::string, std::string> FilesOutsideIndex(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with("persons.txt") && !name.starts_with(".persons.txt"))
            files[entry.path().string()] = ReadFileBytes(entry.path().string()).value_or("");
    }
    return files;
}

} // namespace

// Numbers that cannot name a file (paths, control characters, a lone surrogate, no number
// at all) are archived whole all the same: the photo under the slot's own name, found by
// the same rule the viewer and the manager use, and nothing written outside the folder.
TEST_F(Archive, HostileNumbersAreArchivedWholeInsideTheSaveFolder)
{
    // "save/P" exists, so "P/../../x" would resolve to a file beside the save folder.
    fs::create_directory(m_save + "P");
    ASSERT_TRUE(WriteFileAtomic(m_dir.file("x_00001.bmp"), "victim"));

    struct Hostile {
        const char* stored;
        std::u16string read;
    };
    for (const Hostile& h : {Hostile{"/../../x", u"/../../y"}, Hostile{"", u""}, Hostile{"", u"../"},
                             Hostile{"", u"/"}, Hostile{"", u"1101\x01\x02\x1b"}, Hostile{"", u"\xd800" u"12"}, Hostile{"", u"\xdfff"},
                             Hostile{"../", u"11010119900101123\u00a0"}}) {
        std::string trace;
        for (const char16_t unit : h.read)
            trace += std::to_string(static_cast<int>(unit)) + " ";
        SCOPED_TRACE(trace);
        fs::remove(m_save + "P_00001.bmp");
        Seed(0, "00001", EncodeProfileStruct(CardTextWithNumber(h.stored).data(), kBaseMessageSize));
        std::string text = CardTextWithNumber("");
        for (size_t i = 0; i < h.read.size(); ++i) {
            text[kIdNumberOffset + 2 * i] = static_cast<char>(h.read[i] & 0xFF);
            text[kIdNumberOffset + 2 * i + 1] = static_cast<char>(h.read[i] >> 8);
        }
        ASSERT_TRUE(WriteFileAtomic(m_save + "basemsg.txt", text));
        ASSERT_TRUE(WriteFileAtomic(m_save + "image.bmp", "photo of " + trace));
        auto expected = FilesOutsideIndex(m_dir.path());
        expected[m_save + "P_00001.bmp"] = "photo of " + trace;

        EXPECT_TRUE(ArchiveLastRead(SettingsArchive()).archived);

        EXPECT_EQ(FilesOutsideIndex(m_dir.path()), expected);
        EXPECT_EQ(Counter(), "00001");
        EXPECT_EQ(StoredNumber("00001"), IdNumberFromBaseMessage(reinterpret_cast<const uint8_t*>(text.data())));
        EXPECT_EQ(ArchivePhotoPath(m_save, StoredNumber("00001"), "00001"), m_save + "P_00001.bmp");
    }
}

namespace {


// Every file of the save folder with its bytes.
std::map<std::string, std::string> SaveFolderFiles(const std::string& save)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(save))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string()).value_or("<unreadable>");
    return files;
}

} // namespace

// A full disk: with no room at all the index cannot be written; with room for the index
// but not the photo, the slot must not be indexed without it. Either way the read is
// reported as not archived and the folder stays exactly as it was; once there is room
// again, the same read is archived whole.
TEST_F(Archive, FullDiskArchivesNothingAndLosesNothing)
{
    struct Case {
        const char* name;
        rlim_t room;
    };
    const std::string photo(20000, 'p');
    for (const Case& c : {Case{"no room", 0}, Case{"room for the index only", 16384}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_save);
        fs::create_directory(m_save);
        Seed(1, "00001", EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize));
        SeedPhoto(kOld, "00001");
        LastRead(kNew, photo);
        const auto before = SaveFolderFiles(m_save);
        {
            const FileSizeLimit full(c.room);
            EXPECT_FALSE(ArchiveLastRead(SettingsArchive()).archived);
        }
        EXPECT_EQ(SaveFolderFiles(m_save), before);

        EXPECT_TRUE(ArchiveLastRead(SettingsArchive()).archived);
        EXPECT_EQ(Counter(), "00002");
        EXPECT_EQ(StoredNumber("00002"), kNew);
        EXPECT_EQ(Read(Photo(kNew, "00002")), photo);
    }
}

// Another program rewriting the index in place (a restore with cp) shows us its front
// part for a moment. Such a fragment is read again until the program has made it whole,
// and never written back over the archive.
TEST_F(Archive, AFragmentBeingWrittenIsWaitedForAndNeverWrittenBack)
{
    for (int slot = 1; slot <= 30; ++slot)
        Seed(slot, ArchiveSlotName(slot), EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize));
    const std::string whole = Read(Index());
    const size_t lastSlot = whole.find("[00030]");
    ASSERT_NE(lastSlot, std::string::npos);
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"cut inside a line", whole.substr(0, whole.size() / 2)},
                          Case{"cut before the counter's slot", whole.substr(0, lastSlot)}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(Index(), c.bytes));
        LastRead(kNew);
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            WriteFileAtomic(Index(), whole);
        });
        const ArchiveResult result = ArchiveLastRead(SettingsArchive());
        writer.join();
        EXPECT_TRUE(result.archived);
        EXPECT_EQ(result.damagedIndexKept, "");
        for (int slot = 1; slot <= 30; ++slot)
            EXPECT_EQ(StoredNumber(ArchiveSlotName(slot)), kOld) << "the whole file written on: " << slot;
        EXPECT_EQ(StoredNumber("00031"), kNew);
        ASSERT_TRUE(WriteFileAtomic(Index(), whole));
    }
}

// An index that stays damaged is rebuilt from the slots that can be read, the damaged file
// kept beside it, and the read goes into the slot after the newest one kept.
TEST_F(Archive, ADamagedIndexIsRepairedAndArchivingGoesOn)
{
    for (int slot = 1; slot <= 30; ++slot)
        Seed(slot, ArchiveSlotName(slot), EncodeProfileStruct(CardTextWithNumber(kOld).data(), kBaseMessageSize));
    SeedPhoto(kOld, "00007");
    const std::string whole = Read(Index());
    const size_t lastInfo = whole.find("Info=", whole.find("[00030]"));
    struct Case {
        const char* name;
        std::string damaged;
        int lastKept; // the slots up to it are kept
        std::string newSlot;
    };
    std::string counterAhead = whole;
    counterAhead.replace(counterAhead.find("counter=00030"), 13, "counter=00040");
    const Case cases[] = {
        {"cut inside the last slot", whole.substr(0, lastInfo + 100), 29, "00030"},
        {"without its final line end", whole.substr(0, whole.size() - 2), 30, "00031"},
        {"a counter naming a slot without a section", counterAhead, 30, "00031"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(Index(), c.damaged));
        LastRead(kNew);
        const ArchiveResult result = ArchiveLastRead(SettingsArchive(std::chrono::milliseconds(0)));
        EXPECT_TRUE(result.archived);
        ASSERT_TRUE(result.damagedIndexKept.starts_with(m_save + "persons.txt.damaged-")) << result.damagedIndexKept;
        EXPECT_EQ(Read(result.damagedIndexKept), c.damaged);
        EXPECT_EQ(Counter(), c.newSlot);
        EXPECT_EQ(StoredNumber(c.newSlot), kNew);
        for (int slot = 1; slot <= c.lastKept; ++slot)
            EXPECT_EQ(StoredNumber(ArchiveSlotName(slot)), kOld) << slot;
        EXPECT_EQ(Read(Photo(kOld, "00007")), "old photo");
        EXPECT_EQ(Read(Photo(kNew, c.newSlot)), "photo of the new read");

        // Whole again: the next read goes on without another repair.
        const ArchiveResult next = ArchiveLastRead(SettingsArchive(std::chrono::milliseconds(0)));
        EXPECT_TRUE(next.archived);
        EXPECT_EQ(next.damagedIndexKept, "");
        fs::remove(result.damagedIndexKept);
        fs::remove(Photo(kNew, c.newSlot));
    }
}
