// The importer's walk over an archive and a blacklist file.
#include "store_import.h"

#include "archive_scan.h"
#include "archived_slot.h"
#include "files.h"
#include "profile_read.h"
#include "store_blacklist.h"
#include "store_reads.h"

namespace {

// The entries of the file's "BlackList" section, read with the profile layer's rules from
// one read of the file (a lookup per key on the file would read it once per entry).
std::vector<BlacklistLine> ReadBlacklistLines(const std::string& path)
{
    const FileContents file = ReadWholeFile(path);
    const LineProfileLookup lookup(file.bytes);
    // The double-zero-terminated list of the section's key names.
    std::string list(file.bytes.size() + 2, '\0');
    const uint32_t length =
        ReadProfileString(lookup, "BlackList", nullptr, "", list.data(), static_cast<uint32_t>(list.size()));
    std::vector<BlacklistLine> lines;
    for (size_t at = 0; at < length;) {
        const std::string number(list.c_str() + at);
        if (number.empty())
            break;
        char value[256] = {};
        ReadProfileString(lookup, "BlackList", number.c_str(), "", value, sizeof value);
        lines.push_back({number, value});
        at += number.size() + 1;
    }
    return lines;
}

} // namespace

std::optional<ImportCounts> ImportStationFolder(PgConnection& connection, const StoreDesk& desk,
                                                const std::string& savePath, const std::string& blacklistPath)
{
    ImportCounts counts;
    const std::string index = savePath + "persons.txt";
    const ArchiveScan archive = ArchiveScan::Load(index.c_str());
    for (const int slot : archive.Slots()) {
        const std::optional<StoredRead> read = ReadArchivedSlot(archive, savePath, slot);
        if (!read)
            continue;
        switch (StoreRead(connection, desk, *read)) {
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

    const std::vector<BlacklistLine> lines = ReadBlacklistLines(blacklistPath);
    const std::optional<int> added = MergeServerBlacklist(connection, lines, desk.id);
    if (!added)
        return std::nullopt;
    counts.blacklistAdded = *added;
    counts.blacklistAlreadyListed = static_cast<int>(lines.size()) - *added;
    return counts;
}
