// The one-pass index update must leave exactly the bytes that the profile layer's own
// writes of counter, "Info" and "TimeStamp" leave, whatever shape the index has.
#include "common/files/archive_index.h"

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
    const SystemTime time{2025, 6, 1, 2, 3, 4, 5, 6};

    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(c.name);
        const ArchiveIndexUpdate update =
            UpdateArchiveIndex(c.text, reinterpret_cast<const uint8_t*>(message.data()), c.maxCount, time);
        EXPECT_EQ(update.slot, c.slot);

        ASSERT_TRUE(WriteFileAtomic(file, c.text));
        ASSERT_TRUE(WritePrivateProfileBatch(
            file.c_str(), {{"Summary", "counter", c.slot},
                           {c.slot, "Info", EncodeProfileStruct(message.data(), kBaseMessageSize)},
                           {c.slot, "TimeStamp", EncodeProfileStruct(&time, sizeof time)}}));
        ASSERT_TRUE(WriteFileAtomicPieces(file + ".pieces", ArchiveIndexPieces(c.text, update)));
        EXPECT_EQ(ReadFileBytes(file + ".pieces"), ReadFileBytes(file).value_or("<missing>"));
    }
}
