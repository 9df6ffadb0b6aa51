// What the benchmarks share: median wall times, the peak memory of one step measured in a
// child process, and the floor of a walk: one read of the file and one memchr pass that
// finds every slot's "Info" and "TimeStamp" lines. Benchmarks print figures; they are
// not tests.
#pragma once

#include "platform/large_buffer.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The median wall times of runs of a step and of its floor, in milliseconds, taken in
// turns so that both see the same state of a shared machine.
struct StepTimes {
    double step;
    double floor;
    double ratio() const { return step / floor; }
};
inline StepTimes MedianMs(int runs, const std::function<void()>& step, const std::function<void()>& floor)
{
    const auto time = [](const std::function<void()>& what) {
        const auto start = std::chrono::steady_clock::now();
        what();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> steps, floors;
    for (int i = 0; i < runs; ++i) {
        floors.push_back(time(floor));
        steps.push_back(time(step));
    }
    std::sort(steps.begin(), steps.end());
    std::sort(floors.begin(), floors.end());
    return {steps[steps.size() / 2], floors[floors.size() / 2]};
}

// Large blocks always come fresh from the kernel, so the memory figures do not depend on
// what earlier steps left in the heap.
inline void FixMallocThreshold() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0 && line[std::strlen(field)] == ':')
            return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// How far one run of step raises the resident memory above what the process held before,
// in MiB: measured in a child process whose peak is reset first.
inline double PeakGrowthMiB(const std::function<void()>& step)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak to the present size
        const long before = StatusKb("VmRSS");
        step();
        const long growth = StatusKb("VmHWM") - before;
        (void)!write(fds[1], &growth, sizeof growth);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    (void)!read(fds[0], &growth, sizeof growth);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return growth / 1024.0;
}

// The floor of a walk over the archive: the file read into memory with read() (into a
// buffer that gets huge pages, as the programs' own reads do), then one pass with memchr that records where every section header and every "Info" and
// "TimeStamp" line starts. Returns the number of lines found, so nothing is optimised away.
inline size_t FloorPass(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const off_t size = lseek(fd, 0, SEEK_END);
    FileBytes bytes;
    bytes.Reserve(static_cast<size_t>(size) + 16);
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        const ssize_t n = pread(fd, bytes.data() + done, static_cast<size_t>(size) - done, static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    std::memset(bytes.data() + done, 0, 16); // the last line's prefix test stops here
    std::vector<size_t, LargeBlockAllocator<size_t>> found;
    found.reserve(done / 128 + 16);
    const char* const end = bytes.data() + done;
    for (const char* line = bytes.data(); line < end;) {
        const char* lf = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (*line == '[' || std::strncmp(line, "Info=", 5) == 0 || std::strncmp(line, "TimeStamp=", 10) == 0)
            found.push_back(static_cast<size_t>(line - bytes.data()));
        line = lf ? lf + 1 : end;
    }
    return found.size();
}

// The floor of a write: a file of size bytes written in the folder and flushed to disk.
inline void FloorWrite(const std::string& folder, const std::string& bytes)
{
    const std::string path = folder + "floor.tmp";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    unlink(path.c_str());
}
