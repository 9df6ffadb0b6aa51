// "blacklist.txt" in the working directory: section "BlackList" holds one key per barred
// citizen ID number, its value the time of adding and a reason; section "BlackReason"
// (edited by hand) holds the reasons the manager offers. All text is GBK.
#pragma once

#include "platform/systime.h"

#include <string>
#include <string_view>
#include <vector>

// The read side: 1 when the number is listed, 0 when not (also when the file, the section
// or the key is missing, or the working directory leaves no room for the path).
int IsBlacklisted(const char* idNumber);

// The value a listed number's entry holds ("YYYY-MM-DD hh:mm:ss ; reason"), for telling
// security what a read matched; empty when the number is not listed.
std::string BlacklistEntryValue(const char* idNumber);

// The manager's lookup: true when section "BlackList" has the number as a key.
bool FindBlacklistEntry(const char* number);

enum class BlacklistAddStatus {
    Added,         // text is the list line to show and select
    AlreadyListed, // text is the message "<number>已经存在"; nothing written
    WriteFailed,   // text is the message "文件操作失败"; the file is as it was
    NotANumber,    // the number is not 18 or 15 bytes long; nothing written, text empty
};

struct BlacklistAddResult {
    BlacklistAddStatus status;
    std::string text;
};

// Lists the number with the present local time and the reason.
BlacklistAddResult AddBlacklistEntry(const char* number, std::string_view reason);

// The text with every line break made a blank: a line break in a reason would end the
// entry's line and start a line of its own.
std::string BlacklistOneLine(std::string_view text);

// The stored value "YYYY-MM-DD hh:mm:ss ; reason" for a time and reason.
std::string FormatBlacklistValue(const SystemTime& time, std::string_view reason);

// Removes the number's line from section "BlackList" and keeps every other byte; the file
// is replaced in one step, so it exists at every instant. False when it could not be
// rewritten (the window then shows "文件操作失败"); the file is then unchanged.
bool DeleteBlacklistEntry(const char* number);

// The reasons to offer, in order, "自定义" last.
std::vector<std::string> LoadBlacklistReasons();

// The list lines of all entries, "<number> <value>", in file order.
std::vector<std::string> LoadBlacklistEntries();

// The number of a list line "<number> <value>": its text before the first blank.
std::string_view EntryNumber(std::string_view line);

// "<cwd>/blacklist.txt".
std::string BlacklistFilePath();
