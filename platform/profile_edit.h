// Edits of a profile file's bytes, Windows' way: only the lines a write touches change,
// every other byte stays. Section and key arguments lose leading and trailing spaces;
// values are written exactly as given; written lines end with CR LF. The edits work on
// the bytes in place, so several writes to a large file cost one copy of it.
#pragma once

#include <string>
#include <string_view>

// Replaces the value of the first matching key in place (keeping the key's spelling and
// the bytes up to its '='), or adds the key after the section's last key line, or
// appends the section at the end of the file.
void SetProfileKey(std::string& bytes, std::string_view section, std::string_view key, std::string_view value);

// The same on a copy of the bytes.
std::string ProfileSetKey(std::string_view bytes, std::string_view section, std::string_view key,
                          std::string_view value);

// Removes the first matching key line of the first matching section.
void DeleteProfileKey(std::string& bytes, std::string_view section, std::string_view key);

// Removes the first matching section's header, key lines and bare lines; its comment
// and blank lines stay.
void DeleteProfileSection(std::string& bytes, std::string_view section);

// False for text that would break the line structure (a CR or LF in a name or value).
bool IsSafeProfileText(std::string_view text);
