// Prints how long archiving one read takes on archives of 100, 10,000 and 100,000 slots.
// Not a test: run it by hand (build target bench_archive).
#include "archive.h"

#include "files.h"
#include "identity_record.h"
#include "profile.h"
#include "settings.h"
#include "systime.h"
#include "temp_dir.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

std::string CardText(int n)
{
    std::string message(kBaseMessageSize, '\0');
    char number[24];
    std::snprintf(number, sizeof number, "1101051950%08d", n);
    for (int i = 0; i < kIdNumberChars; ++i)
        message[kIdNumberOffset + 2 * i] = number[i];
    return message;
}

// A full archive of the given number of slots, counter in the middle of the ring.
void FillArchive(const std::string& save, int slots)
{
    const SystemTime time = GetLocalTime();
    const std::string stamp = EncodeProfileStruct(&time, sizeof time);
    std::string text = "[Summary]\r\ncounter=" + ArchiveSlotName(slots / 2) + "\r\n";
    for (int slot = 1; slot <= slots; ++slot) {
        text += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + EncodeProfileStruct(CardText(slot).data(), kBaseMessageSize) +
                "\r\nTimeStamp=" + stamp + "\r\n";
    }
    WriteFileAtomic(save + "persons.txt", text);
}

} // namespace

int main()
{
    for (const int slots : {100, 10000, 100000}) {
        TempDir dir;
        const std::string save = dir.dir();
        FillArchive(save, slots);
        WriteFileAtomic(save + "basemsg.txt", CardText(0));
        WriteFileAtomic(save + "image.bmp", std::string(38454, 'p'));
        SetSavePath(save.c_str());
        SetMaxCount(slots);

        constexpr int kRuns = 5;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        for (int i = 0; i < kRuns; ++i)
            ArchiveLastRead();
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
        const double cpu = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const auto size = std::filesystem::file_size(dir.path() / "persons.txt");
        std::printf("%7d slots (%5.1f MB index): %8.2f ms wall, %8.2f ms cpu per archived read\n", slots,
                    static_cast<double>(size) / 1e6, wall.count() / kRuns, cpu / kRuns);
    }
    return 0;
}
