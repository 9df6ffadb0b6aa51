// The viewer's query on the site's shared store: the same criteria, messages, totals and
// pages of forty as on the archive file, across every station (or the one chosen), in
// time order. The server work runs on a worker thread of its own, so the window stays
// responsive while the server is slow or frozen, and Cancel ends it. A query counts and
// pages only the reads the server had received when it ran, and the export writes those
// same reads. Each query and export leaves a line in the server's access log, under
// the desk's station label; when the line cannot be written nothing is shown or written.
// A row's hidden column holds "#" and the read's number on the server, the station
// column its station, the clock column "异常" when the server doubts its time. A heading
// sorts the whole result on the server where the server keeps that column.
#pragma once

#include "norlen/control_excel_doc.h"
#include "norlen/query_view.h"
#include "norlen/result_source.h"
#include "store/query/store_figures.h"
#include "store/query/store_query.h"
#include "store/query/store_worker.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct StoreSettings;

class StoreRecordQuery : public ResultSource {
public:
    // The worker's session is named "norlen: <station>" for the server's administrator.
    StoreRecordQuery(QueryView& view, const StoreSettings& settings);
    ~StoreRecordQuery() override;

    // Refused criteria are shown at once (Rejected); otherwise the count and page 1 run
    // on the worker (Running) and the view hears QueryEnded.
    QueryOutcome RunQuery(const QueryCriteria& criteria) override;
    // A turn starts on the worker and answers false; the view hears PageTurned.
    bool ShowNextPage() override;
    bool ShowPreviousPage() override;
    // The first and last pages from their ends of the order, one in the middle past the
    // reads before it from the nearer end.
    bool ShowPage(int page) override;
    // The columns the server keeps of each read (time, name, sex, ID number, latest
    // address, station, clock, kind, English name, nationality) sort the whole result on
    // the server, pages going on in that order; the others only the page shown.
    bool SortWholeResult(int column, bool ascending) override;
    bool HasStations() const override { return true; }
    int Total() const override { return m_nTotal; }
    int Page() const override { return m_nPage; }
    int PageCount() const override { return m_nPageCount; }

    // True from the start of a query, page turn, export or photo until its answer.
    bool Busy() const { return m_busy; }
    // Ends the work in progress at once; what was shown stays (a cancelled query leaves
    // an empty list, as a refused one, and a cancelled export no file).
    void Cancel();

    // Whether an export of the last query's reads needs a reason: they are more than the
    // store lets go without one.
    bool ExportNeedsReason() const { return m_nTotal > m_exportReasonRows; }
    // The last query's reads (its criteria and snapshot) into a workbook, with the reason
    // for the access log, fetched from the server a slice at a time and written as they
    // come; done hears how it went (not after a cancel), progress (on the window's thread)
    // how many rows are written so far. Before any query the sheet has headings only.
    void Export(const std::filesystem::path& path, const std::string& reason,
                std::function<void(const SheetSaveResult&)> done, std::function<void(long long rows)> progress = {});
    // The stations that have sent reads (GBK), for the station filter; done is called
    // only with the server's answer.
    void LoadStations(std::function<void(const std::vector<std::string>&)> done);
    // The figures of the reads of whole days, of a station or all, from the server's kept
    // counts; done hears them, or why not (UTF-8), but not after a cancel. The server
    // writes the look's line in its access log under this desk's label.
    void LoadFigures(StoreFigureCriteria criteria,
                     std::function<void(const std::optional<ReadFigures>&, const std::string&)> done);
    // The photo of a row's read (a BMP file's bytes; nullopt without one or without the
    // server); done is not called after a cancel.
    void LoadPhoto(const ResultRow& row, std::function<void(const std::optional<std::string>&)> done);

private:
    template <class T>
    void RunBusy(std::function<std::optional<T>(PgConnection&)> job, std::function<void(StoreAnswer<T>)> done);
    // Shows the page of the order given (from its start when it is not the pages' order yet).
    void TurnTo(int page, StoreReadOrder order);
    void ShowRows(int page, const std::vector<StoreReadRow>& rows);
    int SexFromBoxes() const;
    void Failed(const StoreFailure& failure);

    QueryView& m_view;
    const std::string m_desk; // the station label, for the server's access log
    std::unique_ptr<StoreWorker> m_worker;
    std::optional<StoreQueryCriteria> m_criteria; // set by the last query that counted
    StoreReadOrder m_order;                       // the pages' order: time until a heading says
    // The first and last reads of the page shown, where the previous and the next page start.
    std::optional<StoreReadKey> m_pageFirst;
    std::optional<StoreReadKey> m_pageLast;
    bool m_busy = false;
    // Set by Cancel: the export under way stops before it puts its workbook in place.
    std::shared_ptr<std::atomic<bool>> m_stopExport;
    int m_nTotal = 0;
    int m_nPage = 1;
    int m_nPageCount = 0;
    long long m_exportReasonRows = 0;
};
