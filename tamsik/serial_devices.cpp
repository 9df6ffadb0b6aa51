// Finding serial devices by pattern and probing them.
#include "tamsik/serial_devices.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The run of digits starting at `from`, without its leading zeros (one zero kept for 0).
std::string_view Number(std::string_view text, size_t& from)
{
    const size_t begin = from;
    while (from < text.size() && IsDigit(text[from]))
        ++from;
    std::string_view digits = text.substr(begin, from - begin);
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

// Natural order: runs of digits compare by value.
bool NaturalLess(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string_view x = Number(a, i);
            const std::string_view y = Number(b, j);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

std::vector<std::string> MatchingSerialDevices(const std::vector<std::string>& patterns)
{
    std::vector<std::string> devices;
    for (const std::string& pattern : patterns) {
        glob_t found{};
        if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
            std::vector<std::string> matches(found.gl_pathv, found.gl_pathv + found.gl_pathc);
            std::sort(matches.begin(), matches.end(), NaturalLess);
            for (std::string& match : matches)
                if (std::find(devices.begin(), devices.end(), match) == devices.end())
                    devices.push_back(std::move(match));
        }
        ::globfree(&found);
    }
    return devices;
}

bool SerialDevicePresent(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool usable = ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // also drops the lock
    return usable;
}
