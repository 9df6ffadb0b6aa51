// The viewer's stored criteria as a test on the kept columns of the archive: the name
// (the Chinese name, or the English name without its blanks in any case), the ID number,
// the sex, the card checks raised and the time window, answering what the test on each
// decoded card gives. With a name or a number only the rows the columns' index names are
// candidates.
#pragma once

#include "common/files/archive_columns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ColumnMatch {
public:
    // The texts are GBK; empty name and number filter nothing. The keys are time keys
    // (TimeKey), compared as the criteria compare them. cardCheck as QueryCriteria's.
    ColumnMatch(const ArchiveColumns& columns, std::string name, std::string idNumber, std::string startKey,
                std::string endKey, const std::string& cardCheck);

    bool NameAndNumberPass(size_t row) const;
    // The sex (0 any, 1 male, 2 female), the card checks and the time window.
    bool OthersPass(size_t row, int sex) const;

    // The rows that can pass at all, ascending; nullopt when that is every row.
    const std::optional<std::vector<uint32_t>>& Candidates() const { return m_candidates; }

private:
    const ArchiveColumns& m_columns;
    std::string m_name;
    std::string m_idNumber;
    std::string m_startKey;
    std::string m_endKey;
    std::optional<uint64_t> m_start; // the keys as numbers when both have fourteen digits
    std::optional<uint64_t> m_end;
    bool m_checked = false;  // only reads that raised a card check
    uint8_t m_wanted = 0;    // and of them only those that raised this one (CardCheckMask)
    std::optional<std::vector<uint32_t>> m_candidates;
};
