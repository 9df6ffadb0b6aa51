// What the record query needs from the viewer window: the sex boxes as they stand at the
// moment of asking, the result list, the totals line, the pager and information boxes.
// The window implements it; tests implement it without widgets.
#pragma once

#include "norlen/result_source.h"

#include <array>
#include <string>

// One result row: column texts (GBK): the read's ten, the hidden section name, the
// shared store's station and clock mark ("异常" for a read whose time the server doubts;
// both empty for the archive's rows), the card kind's name, the English name and the
// nationality's name, then hidden the kind character, the fields only the card face shows
// and the nationality's code; last the card checks the read raised (short names, "、").
constexpr int kResultColumns = 23;
constexpr int kSectionColumn = 10;
constexpr int kStationColumn = 11;
constexpr int kClockColumn = 12;
constexpr int kKindNameColumn = 13;
constexpr int kEnglishNameColumn = 14;
constexpr int kNationalityColumn = 15;
constexpr int kKindColumn = 16;
constexpr int kPassNumberColumn = 17;
constexpr int kIssueCountColumn = 18;
constexpr int kCardVersionColumn = 19;
constexpr int kIssuerCodeColumn = 20;
constexpr int kNationalityCodeColumn = 21;
constexpr int kChecksColumn = 22;
using ResultRow = std::array<std::string, kResultColumns>;

class QueryView {
public:
    virtual ~QueryView() = default;

    // The check boxes 男 and 女, read afresh at each call.
    virtual bool IsMaleChecked() const = 0;
    virtual bool IsFemaleChecked() const = 0;

    virtual void ClearRows() = 0;
    // Appends a row after those already in the list.
    virtual void AppendRow(const ResultRow& row) = 0;

    // The totals line (GBK), exactly as given.
    virtual void SetTotalsText(const std::string& gbkText) = 0;
    virtual void SetPagerEnabled(bool enabled) = 0;

    // An information box with the application's title (GBK text).
    virtual void ShowInformation(const std::string& gbkText) = 0;

    // The shared store's work runs on another thread; the window shows it is busy (and
    // offers to cancel) from SetBusy(true) to SetBusy(false), then hears how it ended:
    // a query with its outcome (Results: page 1 is in the list), a page turn once the
    // new page is in the list.
    virtual void SetBusy(bool) {}
    virtual void QueryEnded(QueryOutcome) {}
    virtual void PageTurned() {}
};
