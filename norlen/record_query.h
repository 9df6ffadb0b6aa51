// The record viewer's query engine: takes the criteria from the window, checks and keeps
// them, counts the matching records of the archive "persons.txt" and shows them forty to
// a page, forwards and backwards. What the archive holds is kept between operations as
// compact columns (KeptArchive); each operation first looks whether the file changed and
// reads again what did, so a read the station has just archived is always in the next
// query. Counting and paging work on the columns; only the rows shown, and those an
// export writes, are read from the file again.
#pragma once

#include "common/files/kept_archive.h"
#include "common/record/read_figures.h"
#include "common/record/identity_record.h"
#include "norlen/query_view.h"
#include "norlen/result_source.h"
#include "platform/systime.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ColumnMatch;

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
    ~RecordQuery() override;

    // Checks and stores the criteria, locates the archive, counts and shows page 1, and
    // sets the totals line and the pager for the outcome (a rejected query clears the
    // totals line). The window resets its sort state before and sorts page 1 after.
    // A whole read of the archive stopped through the read progress is Rejected too.
    QueryOutcome RunQuery(const QueryCriteria& criteria) override;

    // Page turns; each answers false (and does nothing) at the last or first page. After
    // a turn the list holds the new page and the totals line names it.
    bool ShowNextPage() override;
    bool ShowPreviousPage() override;
    // The page as the turns from page 1 would cut it, in one walk from section 1.
    bool ShowPage(int page) override;

    // The export's walk: the counting pass with the criteria of the last query (its sex
    // filter included, whatever the boxes say now), handing each match (time stamp text
    // and record, latest address included) to visit in archive order, a batch of rows
    // read from the file at a time. Before any query, or after a rejected one, it visits
    // nothing. False when visit stopped it or the file could not be read on the way.
    bool VisitExportMatches(const ExportVisit& visit) override;

    // The 统计 figures of the save folder's archive for the days first to last, counted on
    // the columns the queries keep (ArchiveFigures): after a query of the unchanged file
    // nothing is read but its counter.
    std::optional<ReadFigures> Figures(Day first, Day last, const std::string& stationLabel);

    // Told how far a whole read of the archive has come; false stops it.
    void SetReadProgress(KeptArchive::Progress progress) { m_readProgress = std::move(progress); }

    int Total() const override { return m_nTotal; }
    int Page() const override { return m_nPage; }
    int PageCount() const override { return m_nPageCount; }
    int SexFilter() const { return m_nSexFilter; }

private:
    // The columns as the file now is, the file held until the operation ends; false when a
    // whole read was stopped.
    bool Look();
    ColumnMatch Match() const;
    // Whether a walk that reads this slot goes on, and whether its card matches.
    bool Matches(const ColumnMatch& match, int slot) const;

    bool StoreCriteria(const QueryCriteria& criteria);
    int CountMatches(const ColumnMatch& match, bool readSexBoxes);
    // Up to 40 matching slots from `from` on, until an empty section; the slot the walk
    // ended on goes to last (the empty one, or the 40th match).
    std::vector<int> ForwardPage(const ColumnMatch& match, int from, int& last) const;
    std::vector<int> BackwardPage(const ColumnMatch& match, int before, int& first) const;
    // Replaces the list's rows with these slots' records, read from the file; false (and
    // the list untouched) when the file changed under the columns.
    bool ShowSlots(const std::vector<int>& slots);
    void ShowTotals();

    QueryView& m_view;
    KeptArchive m_kept;
    KeptArchive::Progress m_readProgress;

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
    int m_nPageFirst = 0;
    int m_nPageLast = 0;
    const bool m_bMask; // [Privacy] Mask: numbers and addresses shown masked
};
