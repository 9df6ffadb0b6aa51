// Queries, pages and the export's walk on the shared store, run on the worker.
#include "norlen/store_record_query.h"

#include "norlen/detail_record.h"
#include "norlen/export_results.h"
#include "platform/gbk.h"
#include "norlen/query_criteria.h"
#include "norlen/query_texts.h"
#include "store/query/store_query_run.h"
#include "store/pg/store_settings.h"
#include "platform/files.h"
#include "store/query/store_access_log.h"
#include "store/data/store_desk.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The server's column of a result column, for the ones it keeps.
std::optional<StoreSortColumn> StoreSortColumnOf(int column)
{
    switch (column) {
    case 0:
        return StoreSortColumn::Time;
    case 1:
        return StoreSortColumn::Name;
    case 2:
        return StoreSortColumn::Sex;
    case 3:
        return StoreSortColumn::IdNumber;
    case 9:
        return StoreSortColumn::LatestAddress;
    case kStationColumn:
        return StoreSortColumn::Station;
    case kClockColumn:
        return StoreSortColumn::Clock;
    case kKindNameColumn:
        return StoreSortColumn::CardKind;
    case kEnglishNameColumn:
        return StoreSortColumn::EnglishName;
    case kNationalityColumn:
        return StoreSortColumn::Nationality;
    // The other columns, such as nation or address, have no counterpart; SortWholeResult then
    // answers false.
    default:
        return std::nullopt;
    }
}

} // namespace

StoreRecordQuery::StoreRecordQuery(QueryView& view, const StoreSettings& settings)
    : m_view(view),
      m_desk(settings.station),
      // The viewer only reads: a standby serves it when one answers, and its access-log
      // lines go to the primary (standby_access.h).
      m_worker(std::make_unique<StoreWorker>(
          settings.connection,
          PgSessionOptions{.applicationName = SessionName("norlen", ExistingDeskIdentity(CurrentDirGbk()).value_or(""),
                                                          settings.station),
                           .target = PgTarget::PreferStandby}))
{
}

StoreRecordQuery::~StoreRecordQuery() = default;

template <class T>
void StoreRecordQuery::RunBusy(std::function<std::optional<T>(PgConnection&)> job,
                               std::function<void(StoreAnswer<T>)> done)
{
    // The flag and the view's busy state go up before the job is handed over, so a second query,
    // turn, export or photo is turned away until the answer is in.
    m_busy = true;
    m_view.SetBusy(true);
    m_worker->run<T>(std::move(job), [this, done = std::move(done)](StoreAnswer<T> answer) {
        // Released before done runs, so that done, or the view it calls, may start the next run at
        // once.
        m_busy = false;
        m_view.SetBusy(false);
        done(std::move(answer));
    });
}

void StoreRecordQuery::Cancel()
{
    // The export asks this flag as it reports its rows, so it stops even where no server call is
    // there to be cancelled. Without an export under way the pointer is empty.
    if (m_stopExport)
        *m_stopExport = true;
    m_worker->cancel();
}

void StoreRecordQuery::Failed(const StoreFailure& failure)
{
    // Rows, counts and criteria are left alone: after a failed page turn the old page stays in the
    // list, while a query has cleared them before it started.
    m_view.ShowInformation(GbkFromUtf8(StoreFailureMessage(failure)));
    m_view.SetTotalsText(std::string());
    m_view.SetPagerEnabled(false);
}

int StoreRecordQuery::SexFromBoxes() const
{
    const bool male = m_view.IsMaleChecked();
    const bool female = m_view.IsFemaleChecked();
    // Both boxes ticked and both clear give 0 alike; male alone gives 1 and female alone 2.
    return male == female ? 0 : male ? 1 : 2;
}

QueryOutcome StoreRecordQuery::RunQuery(const QueryCriteria& criteria)
{
    // Must come before the resets below, since the answer of the run in progress still relies on
    // these members.
    if (m_busy)
        return QueryOutcome::Rejected;
    m_nTotal = 0;
    m_nPage = 1;
    m_nPageCount = 0;
    // Until a new answer sets the criteria again, TurnTo and SortWholeResult refuse and an export
    // has no reads to visit.
    m_criteria.reset();
    m_order = StoreReadOrder{};
    // Keys of the old result must not serve as starting points in the new one.
    m_pageFirst.reset();
    m_pageLast.reset();
    m_view.SetPagerEnabled(true);
    m_view.ClearRows();

    const CheckedCriteria checked = CheckQueryCriteria(criteria);
    if (!checked.message.empty()) {
        m_view.ShowInformation(checked.message);
        m_view.SetTotalsText(std::string());
        m_view.SetPagerEnabled(false);
        return QueryOutcome::Rejected;
    }
    StoreQueryCriteria store;
    store.name = checked.name;
    store.idNumber = checked.idNumber;
    store.sex = SexFromBoxes();
    store.start = criteria.start;
    store.end = criteria.end;
    store.station = criteria.station;
    store.flaggedOnly = criteria.flaggedOnly;

    // The job works on copies of the criteria and the label, so it touches no member from the
    // worker's thread.
    RunBusy<StoreQueryRun>(
        [store, desk = m_desk](PgConnection& connection) {
            return RunStoreQuery(connection, store, kRowsPerPage, desk);
        },
        [this](StoreAnswer<StoreQueryRun> answer) {
            // Cancelled or failed, m_criteria stays empty from the reset above. The view was told
            // Running, so it must hear QueryEnded on this path too.
            if (!answer.value) {
                if (answer.cancelled) {
                    m_view.SetTotalsText(std::string());
                    m_view.SetPagerEnabled(false);
                } else {
                    Failed(answer.failure);
                }
                m_view.QueryEnded(QueryOutcome::Rejected);
                return;
            }
            // The criteria that come back are kept, not the ones sent: they carry the bound that
            // holds later pages and the export to the reads counted here.
            m_criteria = answer.value->criteria;
            m_nTotal = static_cast<int>(answer.value->total);
            m_exportReasonRows = answer.value->exportReasonRows;
            // The page count stays 0, so TurnTo refuses every page, but the criteria are set and
            // an export still goes to the server.
            if (m_nTotal == 0) {
                m_view.SetTotalsText(TotalsText(0, 1, 0));
                m_view.SetPagerEnabled(false);
                m_view.QueryEnded(QueryOutcome::NoMatch);
                return;
            }
            // Set before ShowRows, which writes it into the totals line.
            m_nPageCount = PageCountFor(m_nTotal);
            ShowRows(1, answer.value->firstPage);
            m_view.SetPagerEnabled(m_nPageCount >= 2);
            m_view.QueryEnded(QueryOutcome::Results);
        });
    return QueryOutcome::Running;
}

void StoreRecordQuery::ShowRows(int page, const std::vector<StoreReadRow>& rows)
{
    m_nPage = page;
    m_view.ClearRows();
    for (const StoreReadRow& read : rows) {
        // LoadPhoto reads this "#" and number back from the row to find the read.
        ResultRow row = ResultRowOf(TimeStampText(read.stamp), read.record, "#" + std::to_string(read.id));
        row[kStationColumn] = read.station;
        row[kClockColumn] = read.clockFlag ? GbkFromUtf8("异常") : std::string();
        m_view.AppendRow(row);
    }
    // An empty list has no first or last read. Right after a query the keys are then unset, and
    // TurnTo counts from the two ends instead.
    if (!rows.empty()) {
        m_pageFirst = KeyOf(rows.front());
        m_pageLast = KeyOf(rows.back());
    }
    m_view.SetTotalsText(TotalsText(m_nTotal, m_nPage, m_nPageCount));
}

// The next page continues after the last read shown, the previous one ends before the
// first: the server finds either by key, whatever the page's depth. The first and last
// pages start from their ends; another page passes over the reads before it from the
// nearest of the page shown and the two ends. A new order starts at its page 1.
void StoreRecordQuery::TurnTo(int page, StoreReadOrder order)
{
    // During a run m_nPage and the keys still describe the page before it, so another turn would
    // start from the wrong place.
    if (m_busy || !m_criteria || page < 1 || page > m_nPageCount)
        return;
    // The keys mark places in the order they were read in and mean nothing in another.
    const bool sameOrder = order.column == m_order.column && order.descending == m_order.descending;
    // The last page may be short: 95 reads make 3 pages of forty, and 95 - 2 * 40 leaves 15.
    const int lastRows = m_nTotal - (m_nPageCount - 1) * kRowsPerPage;
    StorePageRequest request;
    request.order = order;
    request.limit = kRowsPerPage;
    // Pages passed over from the page shown, from the first and from the last.
    const int fromHere = sameOrder && m_pageFirst && m_pageLast ? std::abs(page - m_nPage) - 1 : m_nPageCount;
    if (fromHere <= std::min(page - 1, m_nPageCount - page)) {
        request.key = page > m_nPage ? m_pageLast : m_pageFirst;
        request.backward = page < m_nPage;
        request.skip = static_cast<long long>(fromHere) * kRowsPerPage;
    } else if (page - 1 <= m_nPageCount - page) {
        request.skip = static_cast<long long>(page - 1) * kRowsPerPage;
    } else {
        request.backward = true;
        // Counted from the end, a full forty would reach into the page before a short last page.
        request.limit = page == m_nPageCount ? lastRows : kRowsPerPage;
        // The short last page counts with its own length. With 335 reads on 9 pages lastRows is
        // 15, so page 7 skips 15 + 1 * 40 = 55 reads, those of pages 9 and 8.
        request.skip = page == m_nPageCount ? 0 : lastRows + static_cast<long long>(m_nPageCount - 1 - page) * kRowsPerPage;
    }
    RunBusy<std::vector<StoreReadRow>>(
        [criteria = *m_criteria, request](PgConnection& connection) {
            return LoadStorePage(connection, criteria, request);
        },
        [this, page, order](StoreAnswer<std::vector<StoreReadRow>> answer) {
            if (answer.cancelled)
                return;
            if (!answer.value) {
                Failed(answer.failure);
                return;
            }
            // Reads removed from the server since the count leave nothing to turn to.
            if (answer.value->empty())
                return;
            // Taken over only with the rows in hand, so a cancelled, failed or empty turn leaves
            // order, page number and keys matching the page still listed.
            m_order = order;
            // ShowRows lists the rows as they come and takes its keys from both ends, so a
            // backward request must also return them in the page's reading order.
            ShowRows(page, *answer.value);
            m_view.PageTurned();
        });
}

bool StoreRecordQuery::ShowNextPage()
{
    if (m_nPage < m_nPageCount)
        TurnTo(m_nPage + 1, m_order);
    return false;
}

bool StoreRecordQuery::ShowPreviousPage()
{
    if (m_nPage > 1)
        TurnTo(m_nPage - 1, m_order);
    return false;
}

bool StoreRecordQuery::ShowPage(int page)
{
    if (page != m_nPage)
        TurnTo(page, m_order);
    return false;
}

bool StoreRecordQuery::SortWholeResult(int column, bool ascending)
{
    const std::optional<StoreSortColumn> sorted = StoreSortColumnOf(column);
    // False leaves the window to sort just the rows shown, also before any query and during a run.
    if (!sorted || !m_criteria || m_busy)
        return false;
    // The store's flag is the reverse of the window's. m_order keeps the old order meanwhile,
    // which is how TurnTo notices a new one and drops the old keys.
    TurnTo(1, StoreReadOrder{*sorted, !ascending});
    return true;
}

void StoreRecordQuery::Export(const std::filesystem::path& path, const std::string& reason,
                              std::function<void(const SheetSaveResult&)> done,
                              std::function<void(long long rows)> progress)
{
    // done is not called in this case, so a caller that waits for it has to look at Busy() first.
    if (m_busy)
        return;
    // The last query's criteria, its sex filter and its bound included, whatever the
    // boxes say now; before any query the walk hands over nothing.
    const std::optional<StoreQueryCriteria> criteria = m_criteria;
    // Shared by this object, the worker's progress call and the answer, so it lives until the last
    // of them lets go.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stopExport = stop;
    // Rows written so far go to the window's thread as they pass; a stop is seen there.
    const ExportProgress told = [this, stop, progress](long long rows) {
        // Queued with its own copies, so the export does not wait for the window; Qt drops a call
        // still pending when the worker object is destroyed.
        if (progress)
            QMetaObject::invokeMethod(
                m_worker.get(), [progress, rows] { progress(rows); }, Qt::QueuedConnection);
        return !stop->load();
    };
    RunBusy<SheetSaveResult>(
        [criteria, path, reason, told](PgConnection& connection) {
            // The server writes the export's line in its log before it hands over a read.
            const ExportWalk walk = [&](const ExportVisit& visit) {
                // True without a visit counts as a completed walk, which leaves the headings only.
                if (!criteria)
                    return true;
                bool going = true;
                // m_order is not passed on, so a sort by heading does not carry over to the
                // export.
                return VisitStoreReads(
                           connection, *criteria,
                           [&](const StoreReadRow& read) {
                               // This callback returns nothing and cannot end the walk itself:
                               // after a refusal the remaining reads are passed over unvisited,
                               // and the final test of going makes the result false.
                               going = going && visit(TimeStampText(read.stamp), read.record, read.station,
                                                      read.clockFlag);
                           },
                           reason) &&
                       going;
            };
            // The first sheet names the login and the time as the server's log does.
            std::optional<ExportAbout> about;
            if (criteria) {
                const std::optional<StoreLookStamp> stamp = LoadLookStamp(connection);
                // An empty result takes the failure path of the answer below, and no workbook is
                // begun.
                if (!stamp)
                    return std::optional<SheetSaveResult>();
                about = ExportAbout{stamp->login, stamp->at, StoreCriteriaText(*criteria), reason};
            }
            return ExportWalked(true, walk, path, told, about);
        },
        [this, stop, done = std::move(done)](StoreAnswer<SheetSaveResult> answer) {
            // The view was released before this runs and could have started another export, whose
            // flag must stay.
            if (m_stopExport == stop)
                m_stopExport.reset();
            // A cancel shows either in the worker's answer or, when the progress call stopped the
            // export, in the save result itself.
            if (answer.cancelled || (answer.value && answer.value->cancelled))
                return;
            done(answer.value ? *answer.value
                              : SheetSaveResult{false, GbkFromUtf8(StoreFailureMessage(answer.failure))});
        });
}

void StoreRecordQuery::LoadStations(std::function<void(const std::vector<std::string>&)> done)
{
    // Goes to the worker without RunBusy: m_busy stays as it is, so loading the stations does not
    // turn a query away.
    m_worker->run<std::vector<std::string>>(
        [](PgConnection& connection) { return LoadStoreStations(connection); },
        [done = std::move(done)](StoreAnswer<std::vector<std::string>> answer) {
            if (answer.value)
                done(*answer.value);
        });
}

void StoreRecordQuery::LoadFigures(StoreFigureCriteria criteria,
                                   std::function<void(const std::optional<ReadFigures>&, const std::string&)> done)
{
    // Replaces whatever label the caller filled in, so the log names this desk.
    criteria.desk = m_desk;
    m_worker->run<ReadFigures>(
        [criteria](PgConnection& connection) { return LoadStoreFigures(connection, criteria); },
        [done = std::move(done)](StoreAnswer<ReadFigures> answer) {
            if (!answer.cancelled)
                done(answer.value, answer.value ? std::string() : StoreFailureMessage(answer.failure));
        });
}

void StoreRecordQuery::LoadPhoto(const ResultRow& row, std::function<void(const std::optional<std::string>&)> done)
{
    const std::string& hidden = row[kSectionColumn];
    // Answers at once, before LoadPhoto returns, for a row without a server number and during a
    // run.
    if (m_busy || !hidden.starts_with('#'))
        return done(std::nullopt);
    // Steps over the "#": "#417" gives 417.
    const long long id = std::atoll(hidden.c_str() + 1);
    RunBusy<std::string>([id, desk = m_desk](PgConnection& connection) { return LoadStoreReadPhoto(connection, id, desk); },
                         [done = std::move(done)](StoreAnswer<std::string> answer) {
                             if (answer.cancelled)
                                 return;
                             // A failure and a read without a photo both give nullopt, so done
                             // cannot tell them apart.
                             if (!answer.value || answer.value->empty())
                                 return done(std::nullopt);
                             done(*answer.value);
                         });
}
