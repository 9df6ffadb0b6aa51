// The one-pass index update must leave exactly the bytes that the profile layer's own
// writes of counter, "Info" and "TimeStamp" leave, whatever shape the index has; a damaged
// index rebuilt keeps what can be read.
#include "common/files/archive_index.h"
#include "common/files/archive_repair.h"

#include "platform/files.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

struct IndexCase {
    const char* name;
    const char* text;
    int maxCount;
    const char* slot;
};

// The slot follows the counter: 1 leads to 00002, a missing counter or 0 to 00001, and a counter
// of 5 with at most 5 slots wraps to 00001, which overwrites the entry there.
const IndexCase kIndexCases[] = {
    {"new file", "", 100, "00001"},
    {"next slot is new", "[Summary]\r\ncounter=00001\r\n[00001]\r\nInfo=AA\r\nTimeStamp=BB\r\n", 100, "00002"},
    {"new slot after a last line without a line break", "[Summary]\r\ncounter=1\r\n[Other]\r\nk=v", 100, "00002"},
    {"slot before summary, other case, comment, no final line break",
     "[00002]\r\nAddress=addr\r\n; note\r\n\r\n[summary]\r\nCOUNTER = 1\r\n[Other]\nk=v", 100, "00002"},
    {"wrap into the last section without a line break",
     "[Summary]\r\ncounter=00005\r\n[00001]\r\nInfo=AA\r\nTimeStamp=BB", 5, "00001"},
    {"duplicate slot sections, summary without counter",
     "[00001]\r\nInfo=AA\r\n[Summary]\r\n[00001]\r\nInfo=CC\r\n", 100, "00001"},
    {"lone CR lines and blanks around names", "x\r[ Summary ]\rcounter=0\r[00001]\r", 100, "00001"},
};

} // namespace

TEST(ArchiveIndex, MatchesTheProfileLayersWrites)
{
    TempDir dir;
    const std::string file = dir.file("persons.txt");
    std::string message(kBaseMessageSize, '\0');
    message[kIdNumberOffset] = '4';
    // A fixed time lets both ways of writing encode the same TimeStamp bytes.
    const SystemTime time{2025, 6, 1, 2, 3, 4, 5, 6};

    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(c.name);
        // The update is worked out from the text alone and touches no file, so the same starting
        // text can then go through the profile layer.
        const ArchiveIndexUpdate update =
            UpdateArchiveIndex(c.text, reinterpret_cast<const uint8_t*>(message.data()), c.maxCount, time);
        EXPECT_EQ(update.slot, c.slot);

        // Each case starts by replacing what the previous one left in the file.
        ASSERT_TRUE(WriteFileAtomic(file, c.text));
        ASSERT_TRUE(WritePrivateProfileBatch(
            file.c_str(), {{"Summary", "counter", c.slot},
                           {c.slot, "Info", EncodeProfileStruct(message.data(), kBaseMessageSize)},
                           {c.slot, "TimeStamp", EncodeProfileStruct(&time, sizeof time)}}));
        // The pieces go to a second file, as the first holds the expected bytes.
        ASSERT_TRUE(WriteFileAtomicPieces(file + ".pieces", ArchiveIndexPieces(c.text, update)));
        // The fallback text makes the comparison fail if the expected file cannot be read;
        // otherwise two failed reads would count as equal.
        EXPECT_EQ(ReadFileBytes(file + ".pieces"), ReadFileBytes(file).value_or("<missing>"));
    }
}

// A rebuilt index keeps the slots whose card text reads back, with their time and address;
// its counter names the damaged counter's slot when that is kept, otherwise the newest.
TEST(ArchiveIndexRepair, KeepsTheReadableSlotsAndCountsOnFromTheNewest)
{
    std::string message(kBaseMessageSize, '\0');
    message[0] = 'A';
    const std::string info = EncodeProfileStruct(message.data(), kBaseMessageSize);
    const auto at = [](uint16_t day) {
        const SystemTime time{2026, 3, 0, day, 8, 0, 0, 0};
        return EncodeProfileStruct(&time, sizeof time);
    };
    // The ring has wrapped: slot 2 is the newest read, slot 3 the oldest.
    const std::string slots = "[00001]\r\nInfo=" + info + "\r\nTimeStamp=" + at(11) + "\r\n" +
                              "[00002]\r\nInfo=" + info + "\r\nTimeStamp=" + at(12) + "\r\nAddress=addr\r\n" +
                              "[00003]\r\nInfo=" + info + "\r\nTimeStamp=" + at(3) + "\r\n" +
                              "[00004]\r\nInfo=" + info.substr(0, 100) + "\r\nTimeStamp=" + at(13) + "\r\n";
    const std::string kept = "[00001]\r\nInfo=" + info + "\r\nTimeStamp=" + at(11) + "\r\n" +
                             "[00002]\r\nInfo=" + info + "\r\nTimeStamp=" + at(12) + "\r\nAddress=addr\r\n" +
                             "[00003]\r\nInfo=" + info + "\r\nTimeStamp=" + at(3) + "\r\n";
    struct Case {
        const char* name;
        std::string counter;
        const char* rebuiltCounter;
    };
    const Case cases[] = {
        {"the counter's slot kept", "00002", "00002"},
        {"the counter's slot without a section", "00009", "00002"},
        {"the counter's slot unreadable", "00004", "00002"},
        {"no counter", "", "00002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = (c.counter.empty() ? "" : "[Summary]\r\ncounter=" + c.counter + "\r\n") + slots;
        const std::string rebuilt = RebuildArchiveIndex(damaged.substr(0, damaged.size() - 2));
        EXPECT_EQ(rebuilt, "[Summary]\r\ncounter=" + std::string(c.rebuiltCounter) + "\r\n" + kept);
        EXPECT_TRUE(IsWholeArchiveIndex(rebuilt));
    }
    EXPECT_EQ(RebuildArchiveIndex("[Summary]\r\ncounter=00003"), "[Summary]\r\ncounter=00000\r\n");
    EXPECT_EQ(DamagedIndexName(SystemTime{2026, 3, 0, 1, 8, 5, 9, 0}), "persons.txt.damaged-20260301-080509");
}
