// The criteria tested on the kept columns.
#include "norlen/column_match.h"

#include "common/record/card_checks.h"
#include "norlen/query_texts.h"

#include <algorithm>
#include <strings.h>

// The numeric bounds are read from the key members, not the moved-from parameters, so the class
// must declare the keys before the bounds. The columns are held by reference and must outlive this
// object.
ColumnMatch::ColumnMatch(const ArchiveColumns& columns, std::string name, std::string idNumber, std::string startKey,
                         std::string endKey, const std::string& cardCheck)
    : m_columns(columns),
      m_name(std::move(name)),
      m_idNumber(std::move(idNumber)),
      m_startKey(std::move(startKey)),
      m_endKey(std::move(endKey)),
      m_start(KeyNumber(m_startKey)),
      m_end(KeyNumber(m_endKey)),
      m_checked(!cardCheck.empty())
{
    // The first check the words name, as the criteria take it; "any" names none.
    const std::vector<CardCheck> wanted = CardChecksOfWords(cardCheck);
    if (!wanted.empty())
        m_wanted = CardCheckMask({wanted.front()});
    // OthersPass looks at m_start alone before it reads both bounds, so one missing number drops
    // the pair.
    if (!m_start || !m_end)
        m_start = m_end = std::nullopt;
    // A number names fewer rows than a name; every candidate is tested in full anyway.
    if (!m_idNumber.empty())
        m_candidates = columns.RowsNumbered(m_idNumber);
    else if (!m_name.empty())
        m_candidates = columns.RowsNamed(m_name);
}

bool ColumnMatch::NameAndNumberPass(size_t row) const
{
    // The English key must match in full: the equal sizes keep LI from matching LIWEI, and they
    // bound the comparison, since a string_view need not end in a null.
    if (!m_name.empty() && m_columns.Name(row) != m_name) {
        const std::string_view english = m_columns.EnglishKey(row);
        if (english.empty() || english.size() != m_name.size() ||
            strncasecmp(english.data(), m_name.data(), english.size()) != 0)
            return false;
    }
    return m_idNumber.empty() || m_columns.Number(row) == m_idNumber;
}

bool ColumnMatch::OthersPass(size_t row, int sex) const
{
    if (m_columns.IsBlanked(row))
        return false;
    if (sex == 1 && m_columns.Sex(row) != HolderSex::Male)
        return false;
    if (sex == 2 && m_columns.Sex(row) != HolderSex::Female)
        return false;
    // With m_wanted 4, checks of 6 pass (6 & 4 is 4) and checks of 2 fail. With m_wanted 0 a row
    // passes on whichever check it raised, but not with none.
    if (m_checked && (m_columns.Checks(row) == 0 || (m_columns.Checks(row) & m_wanted) != m_wanted))
        return false;
    const uint64_t key = m_columns.TimeKey(row);
    // Both bounds are inclusive. An odd time has no number to compare, so TimeKeyWithin tests it
    // against the text keys.
    if (m_start && key != ArchiveColumns::kOddTime)
        return *m_start <= key && key <= *m_end;
    return TimeKeyWithin(m_columns.Time(row), m_startKey.c_str(), m_endKey.c_str());
}
