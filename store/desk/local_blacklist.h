// The desk's own "blacklist.txt" as the store's history changes it: entries added when
// missing and removed when deleted, one locked, atomic replacement of the file per batch
// (the profile layer's), every other byte of the file kept. Numbers and values are GBK.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BlacklistLine;

struct BlacklistChange {
    enum class Action { Add, Delete };
    Action action = Action::Add;
    std::string number;
    std::string value; // for an add: "YYYY-MM-DD hh:mm:ss ; reason"
};

// The entries of the file's "BlackList" section, in file order (the profile layer's rules).
std::vector<BlacklistLine> ReadLocalBlacklist(const std::string& gbkPath);

// The numbers compared as lookups compare them (a final x is an X).
std::string BlacklistKey(std::string_view number);

// The file's bytes with the changes applied in order: an add of a number not listed
// appends its line to the section (made when missing), an add of a listed number and a
// delete of an unlisted one change nothing. Numbers that would break the file's line
// structure are left out.
std::string ApplyBlacklistChanges(std::string_view fileBytes, const std::vector<BlacklistChange>& changes);

// The same on the file; false when it could not be written (it is then as it was).
bool ApplyBlacklistChangesToFile(const std::string& gbkPath, const std::vector<BlacklistChange>& changes);
