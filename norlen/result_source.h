// What the viewer window asks of its query, wherever the reads are: the station's
// archive file (RecordQuery) or the site's shared store (StoreRecordQuery).
#pragma once

#include "common/record/identity_record.h"
#include "platform/systime.h"

#include <functional>
#include <string>

// The criteria as the window's fields hold them: GBK texts as typed, and the start and
// end instants from the date and time pickers (only year to second are used).
struct QueryCriteria {
    std::string name;
    std::string idNumber;
    SystemTime start{};
    SystemTime end{};
    std::string station; // GBK; the store's station filter, empty for all (files: unused)
    bool flaggedOnly = false; // the store's reads whose time the server doubts only (files: unused)
    // The card checks: empty for every read, kAnyCardCheck for a read that raised any,
    // else the word of one check (card_checks.h). The archive's only (the store: unused).
    std::string cardCheck;
};
constexpr const char* kAnyCardCheck = "any";

// One match for the export: its time stamp text, its record, its station (GBK; empty on
// the archive file) and whether the server doubts its time (never on the archive file);
// false from it stops the walk.
using ExportVisit = std::function<bool(const std::string& timeText, const IdentityRecord& record,
                                       const std::string& station, bool clockDoubted)>;

enum class QueryOutcome {
    Rejected,     // a criterion was refused; its message has been shown
    EmptyArchive, // no archive or a counter of 0; "数据库中没有记录" has been shown
    NoMatch,
    Results,      // page 1 is in the list
    Running,      // the store's query runs on; QueryView::QueryEnded tells its outcome
};

class ResultSource {
public:
    virtual ~ResultSource() = default;

    // Checks and stores the criteria, counts and shows page 1, and sets the totals line
    // and the pager for the outcome.
    virtual QueryOutcome RunQuery(const QueryCriteria& criteria) = 0;

    // Page turns; each answers false (and does nothing) at the last or first page.
    virtual bool ShowNextPage() = 0;
    virtual bool ShowPreviousPage() = 0;
    // A jump to a page from 1 to PageCount(), answered as the turns are (false, and
    // nothing done, for the page shown or one that is not there).
    virtual bool ShowPage(int page) = 0;

    // Sorts the whole result by a result column where the source can, then shows page 1 in
    // that order (and later pages follow it); false where it cannot, and the window sorts
    // the rows shown. The shared store's runs on its worker; the view hears PageTurned.
    virtual bool SortWholeResult(int /*column*/, bool /*ascending*/) { return false; }

    // Every match of the stored criteria (the last query's sex filter, whatever the boxes
    // say now), with its time stamp text, for the export. Before any query it visits
    // nothing. False when the visit stopped it or the reads could not be had on the way.
    // The shared store's export runs on its worker instead (StoreRecordQuery::Export).
    virtual bool VisitExportMatches(const ExportVisit&) { return true; }

    // Whether the reads come from several stations, so the export names each one's.
    virtual bool HasStations() const { return false; }

    virtual int Total() const = 0;
    virtual int Page() const = 0;
    virtual int PageCount() const = 0;
};
