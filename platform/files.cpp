// File helpers over std::filesystem and POSIX calls.
#include "files.h"

#include "gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string CurrentDirGbk()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : GbkFromUtf8(cwd.string());
}

std::optional<std::string> ReadFileBytes(std::string_view gbkPath)
{
    std::ifstream in(PathFromGbk(gbkPath), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool WriteFileAtomic(std::string_view gbkPath, std::string_view bytes)
{
    const fs::path target = PathFromGbk(gbkPath);
    std::string tmpl = (target.parent_path().empty() ? fs::path(".") : target.parent_path()).string() + "/." +
                       target.filename().string() + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(tmpl.c_str());
    return ok;
}

bool CopyFileReplace(std::string_view fromGbk, std::string_view toGbk)
{
    const auto bytes = ReadFileBytes(fromGbk);
    return bytes && WriteFileAtomic(toGbk, *bytes);
}

bool DeleteFileIfPresent(std::string_view gbkPath)
{
    std::error_code ec;
    fs::remove(PathFromGbk(gbkPath), ec);
    return !ec;
}

bool FileExists(std::string_view gbkPath)
{
    std::error_code ec;
    return fs::is_regular_file(PathFromGbk(gbkPath), ec);
}

bool DirectoryExists(std::string_view gbkPath)
{
    std::error_code ec;
    return fs::is_directory(PathFromGbk(gbkPath), ec);
}

bool CreateOneDirectory(std::string_view gbkPath)
{
    std::error_code ec;
    const fs::path dir = PathFromGbk(gbkPath);
    fs::create_directory(dir, ec);
    return fs::is_directory(dir, ec);
}
