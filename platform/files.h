// Files and folders by GBK path. Every file written here is written whole or not at
// all: the bytes go to a temporary file in the same folder, which is synced and renamed
// over, and then the folder is synced (DurableRename), so the new file outlives a power cut.
#pragma once

#include "platform/large_buffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The process's current directory, as GBK, without a trailing separator; "." when its
// path holds a character GBK cannot, so that paths built on it still name that folder
// exactly instead of a look-alike with "?" in it.
std::string CurrentDirGbk();

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view gbkPath);

// What tells one state of a file from the next: which file the name leads to, its size and
// when it was last written; all zero for a file that is not there. A file replaced by
// rename is a new file, so any atomic write changes it.
struct FileState {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileState&) const = default;
};
FileState FileStateOf(std::string_view gbkPath);
// The same for a file already open (all zero when it cannot be asked).
FileState FileStateOfOpen(int fd);

// The whole file, telling a missing file from one that exists but cannot be read (a
// writer must not mistake the second for the first and start afresh). A file another
// program rewrites in place while we read it (a "cp" over it) gives a fragment: `steady`
// is false when its size or time of writing changed during the read, and `file` is its
// state after the read, for a writer to see whether it changed again before replacing it.
struct FileContents {
    enum class State { Read, Missing, Failed };
    State state = State::Missing;
    FileBytes bytes;
    bool steady = true;
    FileState file;
};
FileContents ReadWholeFile(std::string_view gbkPath);
// The same for a path as the system names it, which may hold characters GBK cannot (a
// file chosen in a dialog, a temporary file).
FileContents ReadWholeFileNative(const std::filesystem::path& path);

// Replaces (or creates) a file atomically with what writeContent writes into the open
// temporary file descriptor (false from it aborts the replacement). The one place every
// writer goes through:
// - a symbolic link is followed: its target is replaced in its own folder, the link stays;
// - a file we may not write (no write permission for us, or no write bit at all, as a
//   read-only file) is refused, as Windows refuses a read-only file;
// - a replaced file keeps its permission bits and, where we may set them, its owner and
//   group; a new one gets 0644;
// - the temporary file has one fixed hidden name per file (".<name>.tmp") and is locked
//   while it is written, so concurrent writers of one file take turns and the leftover of
//   a writer killed mid-write is reused, and so gone, at the next write of that file;
//   something else under that name (a link, a file with more than one link, another
//   user's file) is never written through: the name is removed and made afresh.
bool ReplaceFileAtomic(std::string_view gbkPath, const std::function<bool(int fd)>& writeContent);
// The same for a path as the system names it.
bool ReplaceFileAtomicNative(const std::filesystem::path& path, const std::function<bool(int fd)>& writeContent);

// Replaces (or creates) the file with exactly these bytes through ReplaceFileAtomic.
bool WriteFileAtomic(std::string_view gbkPath, std::string_view bytes);
bool WriteFileAtomicNative(const std::filesystem::path& target, std::string_view bytes);

// For a library that writes a file only under a name of its own (a workbook): it writes
// into a private scratch file in the temporary folder, whose bytes then replace the
// target through WriteFileAtomicNative; the scratch file goes either way. Done, or the
// step that failed (errno tells why, except when write answered false).
enum class ScratchWrite { Done, NoScratch, NotWritten, NotReplaced };
ScratchWrite WriteThroughScratchFile(const std::filesystem::path& target,
                                     const std::function<bool(const std::string& scratchPath)>& write);

// The file a write of this path lands in: the path itself, or the file its symbolic
// links lead to (a link to a missing file leads to where that file would be).
std::string WriteTargetPath(std::string_view gbkPath);

// The name of the temporary file ReplaceFileAtomic uses for a file (".<name>.tmp", in the
// same folder).
std::string TemporaryPathFor(std::string_view gbkPath);

// Whether a file is a leftover of an older writer of the file named dataName, which made
// its temporary files with mkstemp: named exactly ".<dataName>." and six of mkstemp's
// letters and digits, a regular file with one link, ours, with mkstemp's mode 0600 (those
// writers set the final mode only once the content was whole), not locked by anyone and
// last written before beforeNs (nanoseconds since the epoch). A user's own hidden copy
// (".persons.txt.backup" made by cp) fails one of these and is never taken for one.
bool IsOldTemporaryLeftover(const std::filesystem::path& candidate, std::string_view dataName, int64_t beforeNs);

// Removes such leftovers beside a file (the fixed ".<name>.tmp" is reused by the next
// write instead). Only for a caller that holds the file's writer lock.
void RemoveOldTemporaries(std::string_view gbkPath, int64_t beforeNs);

// Now, in nanoseconds since the epoch, as file times are kept.
int64_t FileClockNowNs();

// Whether a write may replace the file: false for a file with no write bit at all (even
// for root, as Windows refuses a read-only file) or one we may not write. A missing file
// may be written.
bool MayReplaceFile(std::string_view gbkPath);

// The same for contents given as pieces written one after another (one writev, so a large
// file that changes in two places is written from the old bytes without a copy).
using FilePieces = std::vector<std::string_view>;
// stillCurrent, when given, is asked once the pieces are written: false abandons the
// replacement (the caller found that the file changed since it read it).
bool WriteFileAtomicPieces(std::string_view gbkPath, const FilePieces& pieces,
                           const std::function<bool()>& stillCurrent = {});

// Copies a file over another, atomically on the target side.
bool CopyFileReplace(std::string_view fromGbk, std::string_view toGbk);

// Deletes a file; a missing file counts as deleted.
bool DeleteFileIfPresent(std::string_view gbkPath);

bool FileExists(std::string_view gbkPath);
bool DirectoryExists(std::string_view gbkPath);
// The names of the entries of a folder (none when it cannot be read), listed whole before
// the caller changes any.
std::vector<std::string> FileNamesIn(std::string_view gbkFolder);


// Creates one folder level; true when it exists afterwards.
bool CreateOneDirectory(std::string_view gbkPath);
