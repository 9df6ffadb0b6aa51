// File helpers over std::filesystem and POSIX calls.
#include "files.h"

#include "gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

std::string CurrentDirGbk()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec)
        return std::string();
    return GbkFromUtf8Exact(cwd.string()).value_or(".");
}

std::optional<std::string> ReadFileBytes(std::string_view gbkPath)
{
    FileContents contents = ReadWholeFile(gbkPath);
    if (contents.state != FileContents::State::Read)
        return std::nullopt;
    return std::move(contents.bytes);
}

FileContents ReadWholeFile(std::string_view gbkPath) { return ReadWholeFileNative(PathFromGbk(gbkPath)); }

FileContents ReadWholeFileNative(const fs::path& path)
{
    FileContents contents;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        contents.state = errno == ENOENT ? FileContents::State::Missing : FileContents::State::Failed;
        return contents;
    }
    // Read straight into the string (archive files run to tens of megabytes); grow it if
    // the file turns out longer than it was.
    struct stat info {};
    const size_t expected = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
    contents.state = FileContents::State::Read;
    std::string& bytes = contents.bytes;
    bytes.resize(expected + 1);
    size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.state = FileContents::State::Failed;
            done = 0;
            break;
        }
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    close(fd);
    return contents;
}

bool WriteFileAtomic(std::string_view gbkPath, std::string_view bytes)
{
    return WriteFileAtomicNative(PathFromGbk(gbkPath), bytes);
}

bool WriteFileAtomicNative(const fs::path& target, std::string_view bytes)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = folder.string() + "/." + target.filename().string() + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat old {};
    const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            ok = false;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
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
