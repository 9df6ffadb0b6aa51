// Locked, atomic replacement of profile files.
#include "platform/profile_file.h"

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/large_buffer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// How often a file found changing under us (rewritten in place by another program) or
// not yet whole is read again before the write is given up, and the pause between.
constexpr int kReadAttempts = 10;
constexpr auto kReadAgainPause = std::chrono::milliseconds(100);

// True when the pieces hold exactly these bytes; pieces that are views of the same
// bytes at the same place are not compared again.
bool PiecesEqual(const FilePieces& pieces, std::string_view bytes)
{
    size_t at = 0;
    for (const std::string_view piece : pieces) {
        if (piece.size() > bytes.size() - at)
            return false;
        if (piece.data() != bytes.data() + at && piece != bytes.substr(at, piece.size()))
            return false;
        at += piece.size();
    }
    return at == bytes.size();
}

// Older writers left their temporary files under random names, which our fixed name
// never reuses. The first write of a file in a process looks for them once (a scan of the
// folder, too slow to repeat at every write of a large archive).
void RemoveOldTemporariesOnce(const std::string& target)
{
    static std::mutex lock;
    static std::set<std::string> swept;
    std::lock_guard guard(lock);
    if (swept.insert(target).second)
        RemoveOldTemporaries(target, FileClockNowNs());
}

// The lock file is made with the data file's group and permission bits, so whoever may
// write the one may lock the other.
std::optional<struct stat> StatOf(const std::string& gbkPath)
{
    struct stat info {};
    if (stat(PathFromGbk(gbkPath).c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

enum class Attempt { Done, Failed, ReadAgain };

// An empty file changed within the last half second is most likely one that cp has just cut
// short and is about to fill again; one that stays empty longer is taken as it is.
bool JustEmptied(const FileContents& contents)
{
    constexpr int64_t kSettledNs = 500000000; // well within the tries' span
    return contents.state == FileContents::State::Read && contents.bytes.size() == 0 &&
           FileClockNowNs() - contents.file.modifiedNs < kSettledNs;
}

// One read, edit and replacement under the writer lock.
Attempt UpdateOnce(const char* file, const std::string& target, const ProfilePiecesEdit& edit,
                   const ProfileWholeCheck& isWhole)
{
    const FileContents current = ReadWholeFile(file);
    if (current.state == FileContents::State::Failed)
        return Attempt::Failed;
    if (!current.steady || JustEmptied(current) || (isWhole && !isWhole(current.bytes)))
        return Attempt::ReadAgain;
    const std::optional<FilePieces> edited = edit(current.bytes);
    if (!edited)
        return Attempt::Failed;
    if (current.state == FileContents::State::Read && PiecesEqual(*edited, current.bytes))
        return Attempt::Done;
    // Rewritten in place since we read it: our pieces would put a fragment over it.
    bool changed = false;
    const bool written = WriteFileAtomicPieces(target, *edited, [&] {
        changed = FileStateOf(file) != current.file;
        return !changed;
    });
    return written ? Attempt::Done : changed ? Attempt::ReadAgain : Attempt::Failed;
}

} // namespace

std::string CopyProfileBytes(std::string_view bytes, size_t growth)
{
    std::string copy;
    ReserveLargeBuffer(copy, bytes.size() + growth);
    copy.assign(bytes);
    return copy;
}

bool UpdateProfileFilePieces(const char* file, const ProfilePiecesEdit& edit, const ProfileWholeCheck& isWhole)
{
    if (!file || !*file)
        return false;
    // A link is followed, so every writer of a file shared through links takes the lock
    // beside the file itself.
    const std::string target = WriteTargetPath(file);
    const auto data = StatOf(target);
    const FileLock lock(PathFromGbk(target).string() + ".lock", FileLock::Wait::UntilFree, data ? &*data : nullptr);
    if (!lock.locked())
        return false;
    RemoveOldTemporariesOnce(target);
    for (int attempt = 1;; ++attempt) {
        const Attempt result = UpdateOnce(file, target, edit, isWhole);
        if (result != Attempt::ReadAgain)
            return result == Attempt::Done;
        if (attempt == kReadAttempts)
            return false;
        std::this_thread::sleep_for(kReadAgainPause);
    }
}

bool UpdateProfileFile(const char* file, const ProfileEdit& edit)
{
    std::optional<std::string> edited;
    return UpdateProfileFilePieces(file, [&](std::string_view bytes) -> std::optional<FilePieces> {
        edited = edit(bytes);
        if (!edited)
            return std::nullopt;
        return FilePieces{*edited};
    });
}
