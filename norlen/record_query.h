// The record viewer's query engine: takes the criteria from the window, checks and keeps
// them, counts the matching records of the archive "persons.txt" and shows them forty to
// a page, forwards and backwards. Every walk reads the archive afresh, laid out by slot
// once per operation; nothing is cached between operations, since the reader station may
// add records at any time. A walk looks at each card text only as far as the criteria
// need, and decodes whole only the records it shows.
#pragma once

#include "common/record/identity_record.h"
#include "norlen/query_view.h"
#include "norlen/result_source.h"
#include "platform/systime.h"

#include <functional>
#include <string>
#include <utility>

class ArchiveScan;

// The years of the oldest and the newest read in the save folder's archive, by the ring's
// order (the slot after the counter holds the oldest once the ring has wrapped); 0 and 0
// when it holds none.
std::pair<int, int> ArchiveReadYears(const char* gbkSavePath);

// The full path of persons.txt in the save folder; when the folder cannot be entered the
// archive is looked for in the current directory instead.
std::string LocateArchive(const char* gbkSavePath);

class RecordQuery : public ResultSource {
public:
    explicit RecordQuery(QueryView& view);

    // Checks and stores the criteria, locates the archive, counts and shows page 1, and
    // sets the totals line and the pager for the outcome (a rejected query clears the
    // totals line). The window resets its sort state before and sorts page 1 after.
    QueryOutcome RunQuery(const QueryCriteria& criteria) override;

    // Page turns; each answers false (and does nothing) at the last or first page. After
    // a turn the list holds the new page and the totals line names it.
    bool ShowNextPage() override;
    bool ShowPreviousPage() override;
    // The page as the turns from page 1 would cut it, in one walk from section 1.
    bool ShowPage(int page) override;

    // The export's walk: the counting pass with the criteria of the last query (its sex
    // filter included, whatever the boxes say now), handing each match (time stamp text
    // and record, latest address included) to visit in archive order. Before any query,
    // or after a rejected one, it visits nothing.
    void VisitExportMatches(const ExportVisit& visit) override;

    int Total() const override { return m_nTotal; }
    int Page() const override { return m_nPage; }
    int PageCount() const override { return m_nPageCount; }
    int SexFilter() const { return m_nSexFilter; }

private:
    // Reads section n's card text into the work buffer; false when the section is empty
    // (no decoded name), which ends every forward walk.
    bool ReadArchiveSection(const ArchiveScan& archive, int n);

    // The match test on the work buffer: name, ID number, sex, then the time window with
    // the section's time stamp read from the archive. With readSexBoxes the boxes are asked
    // and a single checked box sets the stored sex filter; otherwise the stored one is used.
    bool MatchesCriteria(const ArchiveScan& archive, bool readSexBoxes);

    // Decodes the section read last into the record, latest address included.
    void DecodeCurrentRecord(const ArchiveScan& archive);

    bool StoreCriteria(const QueryCriteria& criteria);
    int CountMatches(const ArchiveScan& archive);
    void FillFirstPage(const ArchiveScan& archive);
    void AppendCurrentRow(const ArchiveScan& archive);
    void ShowTotals();

    QueryView& m_view;

    char m_szNameFilter[124] = {};
    char m_szIdFilter[20] = {};
    int m_nSexFilter = 0;
    char m_szStartKey[50] = {};
    char m_szEndKey[50] = {};
    std::string m_cardCheck; // as QueryCriteria::cardCheck
    std::string m_archivePath; // empty until a query has located the archive
    int m_nTotal = 0;
    int m_nPage = 1;
    int m_nPageCount = 0;
    int m_nCursor = 0;
    int m_nPageFirst = 0;
    int m_nPageLast = 0;
    int m_nRowsOnPage = 0;

    // Work buffers reused for every section visited.
    uint8_t m_baseMessage[kBaseMessageSize] = {};
    IdentityRecord m_record{};
    const bool m_bMask; // [Privacy] Mask: numbers and addresses shown masked
    SystemTime m_timeStamp{};
    int m_nSection = 0;
    char m_szSection[12] = {};
};
