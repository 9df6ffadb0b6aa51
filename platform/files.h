// Files and folders by GBK path. Every file written here is written whole or not at
// all: the bytes go to a temporary file in the same folder, are flushed and renamed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The process's current directory, as GBK, without a trailing separator.
std::string CurrentDirGbk();

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view gbkPath);

// The whole file, telling a missing file from one that exists but cannot be read (a
// writer must not mistake the second for the first and start afresh).
struct FileContents {
    enum class State { Read, Missing, Failed };
    State state = State::Missing;
    std::string bytes;
};
FileContents ReadWholeFile(std::string_view gbkPath);

// Replaces (or creates) the file with exactly these bytes, atomically. A replaced file
// keeps its permission bits; a new one gets 0644.
bool WriteFileAtomic(std::string_view gbkPath, std::string_view bytes);

// The same for contents given as pieces written one after another (one writev, so a large
// file that changes in two places is written from the old bytes without a copy).
using FilePieces = std::vector<std::string_view>;
bool WriteFileAtomicPieces(std::string_view gbkPath, const FilePieces& pieces);

// Copies a file over another, atomically on the target side.
bool CopyFileReplace(std::string_view fromGbk, std::string_view toGbk);

// Deletes a file; a missing file counts as deleted.
bool DeleteFileIfPresent(std::string_view gbkPath);

bool FileExists(std::string_view gbkPath);
bool DirectoryExists(std::string_view gbkPath);

// Creates one folder level; true when it exists afterwards.
bool CreateOneDirectory(std::string_view gbkPath);
