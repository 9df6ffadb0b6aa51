// File helpers over std::filesystem and POSIX calls.
#include "files.h"

#include "gbk.h"
#include "large_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Writes every piece in order, resuming after short writes.
bool WriteAllPieces(int fd, const FilePieces& pieces)
{
    std::vector<iovec> rest;
    for (const std::string_view piece : pieces)
        if (!piece.empty())
            rest.push_back({const_cast<char*>(piece.data()), piece.size()});
    size_t first = 0;
    while (first < rest.size()) {
        const int count = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
        ssize_t n = writev(fd, rest.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        for (; first < rest.size() && static_cast<size_t>(n) >= rest[first].iov_len; ++first)
            n -= static_cast<ssize_t>(rest[first].iov_len);
        if (first < rest.size()) {
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + n;
            rest[first].iov_len -= static_cast<size_t>(n);
        }
    }
    return true;
}

} // namespace

std::string CurrentDirGbk()
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string() : GbkFromUtf8(cwd.string());
}

std::optional<std::string> ReadFileBytes(std::string_view gbkPath)
{
    FileContents contents = ReadWholeFile(gbkPath);
    if (contents.state != FileContents::State::Read)
        return std::nullopt;
    return std::move(contents.bytes);
}

FileContents ReadWholeFile(std::string_view gbkPath)
{
    FileContents contents;
    const int fd = open(PathFromGbk(gbkPath).c_str(), O_RDONLY | O_CLOEXEC);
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
    ReserveLargeBuffer(bytes, expected + 1);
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
    return WriteFileAtomicPieces(gbkPath, {bytes});
}

bool WriteFileAtomicPieces(std::string_view gbkPath, const FilePieces& pieces)
{
    const fs::path target = PathFromGbk(gbkPath);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = folder.string() + "/." + target.filename().string() + ".XXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    struct stat old {};
    const mode_t mode = stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = WriteAllPieces(fd, pieces) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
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
