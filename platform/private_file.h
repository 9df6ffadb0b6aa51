// Files and folders of a station folder that hold personal data or the desk's standing
// with the store: owner-only from the moment they exist.
#pragma once

#include <string>
#include <string_view>

// Writes the file whole (or not at all) and leaves it readable and writable by its owner
// only.
bool WritePrivateFile(const std::string& gbkPath, std::string_view bytes);

// Creates the folder when missing and leaves it open to its owner only.
bool MakePrivateFolder(const std::string& gbkPath);

// Makes an existing file closed to everyone but its owner; false when it is missing or
// stays open to others.
bool MakeFilePrivate(const std::string& gbkPath);
