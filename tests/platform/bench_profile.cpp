// Prints how long profile work takes on an archive-sized file: single per-call reads and
// writes, and the archive's step per read done with them (counter, old slot, then one
// batch of three keys).
#include "platform/files.h"
#include "platform/profile.h"
#include "profile_file_helpers.h"
#include "temp_dir.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>

namespace {

constexpr int kSections = 100000;

std::string SectionName(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%05d", n);
    return name;
}

// An archive-like file: a counter section, then per record a 256-byte struct and a
// 16-byte struct, as the station writes them.
std::string MakeArchive()
{
    unsigned char info[256];
    unsigned char stamp[16];
    std::string bytes = "[Summary]\r\ncounter=" + std::to_string(kSections) + "\r\n";
    for (int n = 1; n <= kSections; ++n) {
        for (int i = 0; i < 256; ++i)
            info[i] = static_cast<unsigned char>(n + i);
        for (int i = 0; i < 16; ++i)
            stamp[i] = static_cast<unsigned char>(n * i);
        bytes += "[" + SectionName(n) + "]\r\nInfo=" + EncodeProfileStruct(info, 256) +
                 "\r\nTimeStamp=" + EncodeProfileStruct(stamp, 16) + "\r\n";
    }
    return bytes;
}

// Runs work and prints its wall-clock and processor time (a busy machine inflates the first).
template <typename Work>
void Measure(const char* what, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    work();
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-52s %9.1f ms wall %9.1f ms cpu\n", what, wall, cpu);
}

} // namespace

int main()
{
    TempDir dir;
    const std::string path = dir.file("persons.txt");
    const std::string bytes = MakeArchive();
    WriteBytes(path, bytes);
    int found = 0;
    std::printf("file: %d sections, %.1f MB\n", kSections, bytes.size() / 1e6);

    Measure("reading the file alone", [&] { found += ReadFileBytes(path).has_value() ? 0 : -1; });
    unsigned char info[256];
    const char stamp[16] = {};
    Measure("one per-call read of the last section", [&] {
                    found += GetPrivateProfileStruct(SectionName(kSections).c_str(), "Info", info, sizeof info,
                                                     path.c_str());
                });
    Measure("one per-call batch write (counter, new section)", [&] {
                    found += WritePrivateProfileBatch(path.c_str(), {{"Summary", "counter", "100001"},
                                                                     {"100001", "Info", "00"},
                                                                     {"100001", "TimeStamp", "00"}});
                });
    Measure("archive step (counter, old Info, batch of three)", [&] {
                    const std::string slot = SectionName(GetPrivateProfileInt("Summary", "counter", 0, path.c_str()) / 2);
                    found += GetPrivateProfileStruct(slot.c_str(), "Info", info, sizeof info, path.c_str());
                    info[0] ^= 1;
                    found += WritePrivateProfileBatch(path.c_str(), {{"Summary", "counter", slot},
                                                                     {slot, "Info", EncodeProfileStruct(info, sizeof info)},
                                                                     {slot, "TimeStamp", EncodeProfileStruct(stamp, 16)}});
                });
    std::printf("(%d lookups answered)\n", found);
    return found == 4 ? 0 : 1;
}
