// An administrator restores persons.txt with cp, over and over, while the station
// archives: cp cuts the file to nothing and writes it again in place, so for a moment
// the station can read only its front part. The archive must never shrink to that
// fragment: every time the restorer looks, before writing again, the file holds at least
// the slots it restored.
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "settings_archive.h"

#include "card_text.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "common/record/settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kSlots = 2000;

std::string FullArchive()
{
    const std::string info = EncodeProfileStruct(CardTextWithNumber("110105194912310021").data(), kBaseMessageSize);
    std::string text = "[Summary]\r\ncounter=" + ArchiveSlotName(kSlots) + "\r\n";
    for (int slot = 1; slot <= kSlots; ++slot)
        text += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + info + "\r\n";
    return text;
}

size_t CountSlots(const std::string& bytes)
{
    size_t count = 0;
    for (size_t at = bytes.find("\nInfo="); at != std::string::npos; at = bytes.find("\nInfo=", at + 1))
        ++count;
    return count;
}

// What cp does to an existing file: truncate it, then write the new bytes in blocks.
void RestoreInPlace(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0644);
    for (size_t at = 0; fd >= 0 && at < bytes.size(); at += 16 * 1024) {
        (void)!write(fd, bytes.data() + at, std::min<size_t>(16 * 1024, bytes.size() - at));
        std::this_thread::yield();
    }
    if (fd >= 0)
        close(fd);
}

} // namespace

TEST(ArchiveRestore, RestoreInPlaceWhileArchivingNeverLeavesAFragment)
{
    TempDir dir;
    const std::string save = dir.dir();
    const std::string index = save + "persons.txt";
    const std::string full = FullArchive();
    ASSERT_TRUE(WriteFileAtomic(index, full));
    ASSERT_TRUE(WriteFileAtomic(save + "basemsg.txt", CardTextWithNumber("44030419800101123X")));
    ASSERT_TRUE(WriteFileAtomic(save + "image.bmp", std::string(38454, 'p')));
    SetSavePath(save.c_str());
    SetMaxCount(100000);

    // The restorer's process: 150 restores, each after a look at what the archive holds;
    // its exit status is the number of looks that found fewer slots than it restored.
    const pid_t restorer = fork();
    if (restorer == 0) {
        int shrunk = 0;
        for (int round = 0; round < 150; ++round) {
            if (CountSlots(ReadFileBytes(index).value_or("")) < kSlots)
                ++shrunk;
            RestoreInPlace(index, full);
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 15 : 1));
        }
        _exit(std::min(shrunk, 100));
    }
    int archived = 0;
    int status = 0;
    while (waitpid(restorer, &status, WNOHANG) == 0)
        archived += ArchiveLastRead(SettingsArchive()).archived ? 1 : 0;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "looks that found the archive shrunk";
    EXPECT_GT(archived, 0) << "the archive was written between the restores";
    EXPECT_GE(CountSlots(ReadFileBytes(index).value_or("")), static_cast<size_t>(kSlots));
}
