// Where the manager's list, add, find and delete act: the folder's "blacklist.txt", or,
// when "Vossa.ini" has a [Store] section, the site's server, after whose every change the
// local file is rewritten to match (so this desk's station and viewer see it at once).
// A listed person's latest read is looked up where the reads are: the folder's archive,
// or the server.
#pragma once

#include "archived_read.h"
#include "blacklist_file.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ManagerBlacklist {
public:
    // The files, or the server when the working directory's settings name one.
    static std::unique_ptr<ManagerBlacklist> ForStationFolder();
    static std::unique_ptr<ManagerBlacklist> Files();

    virtual ~ManagerBlacklist() = default;

    // The list lines, "<number> <value>".
    virtual std::vector<std::string> LoadEntries() = 0;
    virtual BlacklistAddResult Add(const char* number, std::string_view reason) = 0;
    // nullopt when the list could not be asked (FailureText says why).
    virtual std::optional<bool> Find(const char* number) = 0;
    // False when the entry could not be removed (FailureText says why).
    virtual bool Delete(const char* number) = 0;
    // The listed person's most recent read, for the detail window: in the save folder's
    // archive, or on the server across every station.
    virtual ArchivedRead LatestRead(const char* number) = 0;
    // The message for a failed operation (GBK).
    virtual std::string FailureText() const = 0;
};
