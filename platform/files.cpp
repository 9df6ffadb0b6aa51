// File helpers over std::filesystem and POSIX calls.
#include "platform/files.h"

#include "platform/gbk.h"
#include "platform/large_buffer.h"
#include "platform/durable_rename.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Large files are written in steps; each finished step is handed to the disk at once, so
// the disk writes while the rest is still being copied and the closing fsync has little
// left to wait for. The fsync alone (DurableRename's) makes the file durable.
constexpr size_t kWriteStep = 8 << 20;

// The pieces as write vectors of at most one step each.
std::vector<iovec> WriteVectors(const FilePieces& pieces)
{
    std::vector<iovec> vectors;
    for (const std::string_view piece : pieces)
        for (size_t at = 0; at < piece.size(); at += kWriteStep)
            vectors.push_back({const_cast<char*>(piece.data() + at), std::min(kWriteStep, piece.size() - at)});
    return vectors;
}

// Writes every piece in order, resuming after short writes.
bool WriteAllPieces(int fd, const FilePieces& pieces)
{
    std::vector<iovec> rest = WriteVectors(pieces);
    size_t first = 0;
    off_t written = 0;
    off_t handedOver = 0;
    while (first < rest.size()) {
        // One step's worth of vectors (at least one) per call.
        int count = 0;
        for (size_t bytes = 0; first + count < rest.size() && count < IOV_MAX && (count == 0 || bytes < kWriteStep); ++count)
            bytes += rest[first + count].iov_len;
        ssize_t n = writev(fd, rest.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        written += n;
        for (; first < rest.size() && static_cast<size_t>(n) >= rest[first].iov_len; ++first)
            n -= static_cast<ssize_t>(rest[first].iov_len);
        if (first < rest.size()) {
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + n;
            rest[first].iov_len -= static_cast<size_t>(n);
        }
        if (first < rest.size() && written - handedOver >= static_cast<off_t>(kWriteStep)) {
            sync_file_range(fd, handedOver, written - handedOver, SYNC_FILE_RANGE_WRITE);
            handedOver = written;
        }
    }
    return true;
}

FileState StateOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

} // namespace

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
    return std::string(contents.bytes.view());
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
    // Read straight into the buffer (archive files run to tens of megabytes); grow it if
    // the file turns out longer than it was.
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    const size_t expected = known && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
    contents.state = FileContents::State::Read;
    FileBytes& bytes = contents.bytes;
    bytes.Reserve(expected + 1);
    size_t done = 0;
    for (;;) {
        if (done == bytes.capacity())
            bytes.Reserve(bytes.capacity() * 2);
        const ssize_t n = read(fd, bytes.data() + done, bytes.capacity() - done);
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
        bytes.SetSize(done);
    }
    bytes.SetSize(done);
    struct stat after {};
    if (known && fstat(fd, &after) == 0) {
        contents.file = StateOf(after);
        contents.steady = contents.file == StateOf(info) &&
                          (!S_ISREG(after.st_mode) || static_cast<off_t>(done) == after.st_size);
    }
    close(fd);
    return contents;
}

namespace {

constexpr int kMaxLinkHops = 40;

enum class TemporaryOpen { Opened, InTheWay, Raced, Failed };

// Opens a temporary file left under the name, or creates it exclusively. Only a regular
// file with one link that belongs to us is reused: a link planted under the name (hard or
// symbolic) would make the write land in, and change the owner of, a file elsewhere.
TemporaryOpen OpenOrCreateTemporary(const fs::path& temp, int& fd)
{
    fd = open(temp.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Another writer made it between our two opens: open theirs.
        return fd >= 0 ? TemporaryOpen::Opened : errno == EEXIST ? TemporaryOpen::Raced : TemporaryOpen::Failed;
    }
    // A link under our name is never followed; a leftover we may not open (another
    // user's) is in the way.
    if (fd < 0)
        return errno == ELOOP || errno == EACCES ? TemporaryOpen::InTheWay : TemporaryOpen::Failed;
    struct stat held {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 && held.st_uid == geteuid())
        return TemporaryOpen::Opened;
    close(fd);
    fd = -1;
    return TemporaryOpen::InTheWay;
}

// Opens the file's fixed temporary file (reusing one a killed writer left) and locks it.
// The lock counts only while the name still leads to the locked file: a writer before
// us may have renamed it into place meanwhile, and then we start again with a new one.
int OpenLockedTemporary(const fs::path& temp)
{
    // Something in the way of the name is removed a bounded number of times. Losing the
    // file to another writer is not counted there, as each such loss is that writer
    // finishing: a race with its creation (it renamed its file and made the next one
    // between our two opens) is retried as long as writers keep finishing, within a bound
    // far above what two writers writing one file without pause reach.
    constexpr int kMostObstacles = 100;
    constexpr int kMostRaces = 100000;
    for (int obstacles = 0, races = 0; obstacles < kMostObstacles && races < kMostRaces;) {
        int fd = -1;
        switch (OpenOrCreateTemporary(temp, fd)) {
        case TemporaryOpen::Opened:
            break;
        case TemporaryOpen::InTheWay:
            if (unlink(temp.c_str()) != 0 && errno != ENOENT)
                return -1;
            ++obstacles;
            continue;
        case TemporaryOpen::Raced:
            ++races;
            continue;
        case TemporaryOpen::Failed:
            return -1;
        }
        int rc;
        do {
            rc = flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        struct stat held {};
        struct stat named {};
        if (rc == 0 && fstat(fd, &held) == 0 && lstat(temp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino && held.st_nlink == 1)
            return fd;
        close(fd);
        if (rc != 0)
            return -1;
        // The writer we waited for renamed this file over the target: start a fresh one.
    }
    return -1;
}

// A read-only file (no write bit at all) is refused even to root, as on Windows; any
// other file needs our write permission.
bool MayReplace(const fs::path& path, const struct stat& info)
{
    return (info.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The replaced file's owner and group where we may set them; otherwise at least the group.
void KeepOwner(int fd, const struct stat& old)
{
    if (fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0)
        return;
    // Neither is ours to set: the file then belongs to us, as a new one would.
}

fs::path TemporaryPathOf(const fs::path& target)
{
    return target.parent_path() / ("." + target.filename().string() + ".tmp");
}

// ".<name>." followed by six letters or digits: the names mkstemp gave older writers.
bool HasOldTemporaryName(std::string_view entry, std::string_view name)
{
    constexpr size_t kSuffix = 6;
    if (entry.size() != name.size() + 2 + kSuffix || entry.front() != '.' || entry.substr(1, name.size()) != name ||
        entry[name.size() + 1] != '.')
        return false;
    return std::all_of(entry.end() - kSuffix, entry.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

} // namespace

static fs::path WriteTargetPathNative(fs::path path)
{
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            break;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

std::string WriteTargetPath(std::string_view gbkPath)
{
    return GbkFromUtf8(WriteTargetPathNative(PathFromGbk(gbkPath)).string());
}

std::string TemporaryPathFor(std::string_view gbkPath)
{
    return GbkFromUtf8(TemporaryPathOf(PathFromGbk(gbkPath)).string());
}

bool ReplaceFileAtomic(std::string_view gbkPath, const std::function<bool(int fd)>& writeContent)
{
    return ReplaceFileAtomicNative(PathFromGbk(gbkPath), writeContent);
}

bool ReplaceFileAtomicNative(const fs::path& path, const std::function<bool(int fd)>& writeContent)
{
    const fs::path target = WriteTargetPathNative(path);
    struct stat old {};
    const bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing && S_ISREG(old.st_mode) && !MayReplace(target, old)) {
        errno = EACCES;
        return false;
    }
    const fs::path temp = TemporaryPathOf(target);
    const int fd = OpenLockedTemporary(temp);
    if (fd < 0)
        return false;
    bool ok = ftruncate(fd, 0) == 0 && writeContent(fd);
    if (ok && replacing)
        KeepOwner(fd, old);
    ok = ok && fchmod(fd, replacing ? (old.st_mode & 07777) : 0644) == 0;
    // A rename that is not durable still counts as done: the new bytes stand under the name
    // and the old are gone, so a caller told otherwise would undo its other steps around a
    // file that is in place. A disk that failed the folder's sync fails the next write too.
    ok = ok && DurableRename(temp, target, fd) != RenameResult::NotRenamed;
    if (!ok)
        unlink(temp.c_str()); // still ours: we hold its lock
    close(fd);
    return ok;
}

bool WriteFileAtomic(std::string_view gbkPath, std::string_view bytes)
{
    return WriteFileAtomicNative(PathFromGbk(gbkPath), bytes);
}

bool WriteFileAtomicNative(const fs::path& target, std::string_view bytes)
{
    return ReplaceFileAtomicNative(target, [bytes](int fd) { return WriteAllPieces(fd, {bytes}); });
}

ScratchWrite WriteThroughScratchFile(const fs::path& target, const std::function<bool(const std::string& scratchPath)>& write)
{
    std::string scratch = (fs::temp_directory_path() / "vossa-scratch-XXXXXX").string();
    const int fd = mkstemp(scratch.data());
    if (fd < 0)
        return ScratchWrite::NoScratch;
    close(fd);
    const bool written = write(scratch);
    const FileContents contents = written ? ReadWholeFileNative(scratch) : FileContents{};
    const int readError = errno;
    unlink(scratch.c_str());
    if (!written)
        return ScratchWrite::NotWritten;
    if (contents.state != FileContents::State::Read) {
        errno = readError;
        return ScratchWrite::NotReplaced;
    }
    return WriteFileAtomicNative(target, contents.bytes) ? ScratchWrite::Done : ScratchWrite::NotReplaced;
}

bool WriteFileAtomicPieces(std::string_view gbkPath, const FilePieces& pieces,
                           const std::function<bool()>& stillCurrent)
{
    return ReplaceFileAtomic(gbkPath, [&](int fd) { return WriteAllPieces(fd, pieces) && (!stillCurrent || stillCurrent()); });
}

bool IsOldTemporaryLeftover(const fs::path& candidate, std::string_view dataName, int64_t beforeNs)
{
    if (!HasOldTemporaryName(candidate.filename().string(), dataName))
        return false;
    const int fd = open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool leftover = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                    info.st_uid == geteuid() && (info.st_mode & 07777) == 0600 &&
                    StateOf(info).modifiedNs < beforeNs;
    // A lock means someone is using it, whatever made it.
    leftover = leftover && flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return leftover;
}

void RemoveOldTemporaries(std::string_view gbkPath, int64_t beforeNs)
{
    const fs::path target = PathFromGbk(gbkPath);
    const std::string name = target.filename().string();
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsOldTemporaryLeftover(it->path(), name, beforeNs))
            unlink(it->path().c_str());
    }
}

int64_t FileClockNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool MayReplaceFile(std::string_view gbkPath)
{
    const fs::path target = WriteTargetPathNative(PathFromGbk(gbkPath));
    struct stat info {};
    return stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || MayReplace(target, info);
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

std::vector<std::string> FileNamesIn(std::string_view gbkFolder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(PathFromGbk(gbkFolder), ec))
        names.push_back(entry.path().filename().string());
    return names;
}

bool FileExists(std::string_view gbkPath)
{
    std::error_code ec;
    return fs::is_regular_file(PathFromGbk(gbkPath), ec);
}

FileState FileStateOf(std::string_view gbkPath)
{
    struct stat info {};
    if (stat(PathFromGbk(gbkPath).c_str(), &info) != 0)
        return {};
    return StateOf(info);
}

FileState FileStateOfOpen(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return {};
    return StateOf(info);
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
