// Prints how long archiving one read takes on full archives of 1,000, 10,000 and 100,000
// slots, beside its floor (writing and flushing a file of the index's size once in the
// same folder), and how far it raises the memory. Not a test: run it by hand (build
// target bench_archive). Targets: at most 1.3 x the floor; memory at most the index's
// size + 25 MiB.
#include "common/files/archive.h"
#include "common/files/archive_slots.h"
#include "settings_archive.h"

#include "bench_support.h"
#include "platform/files.h"
#include "common/record/identity_record.h"
#include "platform/profile.h"
#include "common/record/settings.h"
#include "platform/systime.h"
#include "temp_dir.h"

#include <cstdio>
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
void FillArchive(const std::string& save, int count)
{
    const SystemTime time = GetLocalTime();
    const std::string stamp = EncodeProfileStruct(&time, sizeof time);
    std::string text = "[Summary]\r\ncounter=" + ArchiveSlotName(count / 2) + "\r\n";
    for (int slot = 1; slot <= count; ++slot) {
        text += "[" + ArchiveSlotName(slot) + "]\r\nInfo=" + EncodeProfileStruct(CardText(slot).data(), kBaseMessageSize) +
                "\r\nTimeStamp=" + stamp + "\r\n";
    }
    WriteFileAtomic(save + "persons.txt", text);
}

} // namespace

int main()
{
    FixMallocThreshold();
    std::printf("%8s %9s | %-31s | %s\n", "slots", "index", "ArchiveLastRead / floor (ratio)", "memory growth (allowed)");
    for (const int count : {1000, 10000, 100000}) {
        TempDir dir;
        const std::string save = dir.dir();
        FillArchive(save, count);
        WriteFileAtomic(save + "basemsg.txt", CardText(0));
        WriteFileAtomic(save + "image.bmp", std::string(38454, 'p'));
        SetSavePath(save.c_str());
        SetMaxCount(count);

        const std::string index = ReadFileBytes(save + "persons.txt").value_or("");
        const double indexMiB = static_cast<double>(index.size()) / (1 << 20);
        const auto archive = [] { ArchiveLastRead(SettingsArchive()); };
        const StepTimes times = MedianMs(count >= 100000 ? 7 : 11, archive, [&] { FloorWrite(save, index); });
        const double growth = PeakGrowthMiB(archive);
        std::printf("%8d %6.1f MiB | %7.1f ms / %7.1f ms (%4.2f x) | %6.1f MiB (%6.1f MiB)\n", count, indexMiB,
                    times.step, times.floor, times.ratio(), growth, indexMiB + 25);
    }
    return 0;
}
