// The one blacklist of a site on the server, kept as a history of additions and deletions:
// the manager adds, finds and deletes there, and reads an entry's history. The read side
// (IsBlacklisted) stays a lookup in each folder's own "blacklist.txt", which follows the
// history (see blacklist_follow.h) and works while the server is away. Numbers and values
// are GBK here and UTF-8 on the server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PgConnection;

struct BlacklistLine {
    std::string number; // the citizen ID number (a final x stored as X)
    std::string value;  // "YYYY-MM-DD hh:mm:ss ; reason"
};

// The server's entries in order of number; nullopt when the server could not be asked.
std::optional<std::vector<BlacklistLine>> LoadServerBlacklist(PgConnection& connection);

enum class ServerAddResult { Added, AlreadyListed, Failed };
// deskId (empty: none) names the desk the change comes from in the history.
ServerAddResult AddServerBlacklistEntry(PgConnection& connection, const BlacklistLine& line, const std::string& deskId);

// Adds the lines that are not listed yet and leaves listed numbers as they are (the
// importer's merge); nullopt when the server failed, else how many were added.
std::optional<int> MergeServerBlacklist(PgConnection& connection, const std::vector<BlacklistLine>& lines,
                                        const std::string& deskId);

// True/false when the server answered whether the number is listed (x and X alike).
std::optional<bool> FindServerBlacklistEntry(PgConnection& connection, std::string_view number);
// True when the number was listed and is now gone, false when it was not listed.
std::optional<bool> DeleteServerBlacklistEntry(PgConnection& connection, std::string_view number,
                                               const std::string& deskId);

// One change in the blacklist's history on the server.
struct BlacklistEvent {
    long long seq = 0;
    bool added = false;     // an add, or else a delete
    std::string value;      // an add's "YYYY-MM-DD hh:mm:ss ; reason" (GBK); empty for a delete
    long long madeAtMs = 0; // when the server recorded it (milliseconds since the epoch, UTC)
    std::string login;      // the server login that made it
    std::string deskLabel;  // the desk it came from (GBK), empty when none was named
};

// The number's events, oldest first; nullopt when the server failed.
std::optional<std::vector<BlacklistEvent>> LoadBlacklistHistory(PgConnection& connection, std::string_view number);

// The reason part of a stored value (after "date ; "), the whole value when it has none.
std::string BlacklistReasonOf(std::string_view value);
