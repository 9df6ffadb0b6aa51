// The importer's walk over an archive and a blacklist file.
#include "store_import.h"

#include "archive_scan.h"
#include "archived_slot.h"
#include "files.h"
#include "profile.h"
#include "profile_lines.h"
#include "store_blacklist.h"
#include "store_reads.h"


namespace {

// The names of a file's sections (or a section's keys), from the profile layer's
// double-zero-terminated list.
std::vector<std::string> ProfileNames(const char* section, const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    if (!bytes)
        return {};
    std::string list(bytes->size() + 2, '\0');
    const uint32_t length =
        GetPrivateProfileString(section, nullptr, "", list.data(), static_cast<uint32_t>(list.size()), path.c_str());
    std::vector<std::string> names;
    for (size_t at = 0; at < length;) {
        const std::string name(list.c_str() + at);
        if (name.empty())
            break;
        names.push_back(name);
        at += name.size() + 1;
    }
    return names;
}

} // namespace

std::optional<ImportCounts> ImportStationFolder(PgConnection& connection, const std::string& station,
                                                const std::string& savePath, const std::string& blacklistPath)
{
    ImportCounts counts;
    const std::string index = savePath + "persons.txt";
    const ArchiveScan archive = ArchiveScan::Load(index.c_str());
    for (const int slot : archive.Slots()) {
        const std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slot);
        if (!read)
            continue;
        switch (StoreRead(connection, station, *read)) {
        case StoreReadResult::Stored:
            ++counts.readsStored;
            break;
        case StoreReadResult::AlreadyThere:
            ++counts.readsAlreadyThere;
            break;
        case StoreReadResult::Refused:
            ++counts.readsRefused;
            break;
        case StoreReadResult::Unreachable:
            return std::nullopt;
        }
    }

    std::vector<BlacklistLine> lines;
    for (const std::string& number : ProfileNames("BlackList", blacklistPath)) {
        char value[256] = {};
        GetPrivateProfileString("BlackList", number.c_str(), "", value, sizeof value, blacklistPath.c_str());
        lines.push_back({number, value});
    }
    const std::optional<int> added = MergeServerBlacklist(connection, lines);
    if (!added)
        return std::nullopt;
    counts.blacklistAdded = *added;
    counts.blacklistAlreadyListed = static_cast<int>(lines.size()) - *added;
    return counts;
}
