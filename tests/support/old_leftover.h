// A file as an older writer of the suite left it when killed mid-write: made by mkstemp
// (mode 0600, ours, one link) and last written long ago.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <string>

inline void MakeOldLeftover(const std::string& path, mode_t mode = 0600)
{
    std::ofstream(path, std::ios::binary) << "an older writer's half";
    chmod(path.c_str(), mode);
    const timeval aDayAgo[2] = {{time(nullptr) - 86400, 0}, {time(nullptr) - 86400, 0}};
    utimes(path.c_str(), aDayAgo);
}
