// The viewer's query on the site's shared store: the same criteria, messages, totals and
// pages of forty as on the archive file, across every station (or the one chosen), in
// time order; the export takes the last query's criteria. A row's hidden column holds
// "#" and the read's number on the server, and the station column its station.
#pragma once

#include "query_view.h"
#include "result_source.h"
#include "store_query.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PgConnection;

class StoreRecordQuery : public ResultSource {
public:
    StoreRecordQuery(QueryView& view, std::string connection);
    ~StoreRecordQuery() override;

    QueryOutcome RunQuery(const QueryCriteria& criteria) override;
    bool ShowNextPage() override;
    bool ShowPreviousPage() override;
    void VisitExportMatches(const ExportVisit& visit) override;
    bool HasStations() const override { return true; }
    int Total() const override { return m_nTotal; }
    int Page() const override { return m_nPage; }
    int PageCount() const override { return m_nPageCount; }

    // The stations that have sent reads (GBK), for the station filter; empty without server.
    std::vector<std::string> Stations();
    // The photo of a row's read (a BMP file's bytes); nullopt without one.
    std::optional<std::string> PhotoOfRow(const ResultRow& row);

private:
    PgConnection* Connection();
    bool ShowPage(int page);
    int SexFromBoxes() const;
    void Unreachable();

    QueryView& m_view;
    const std::string m_connectionString;
    std::unique_ptr<PgConnection> m_connection;
    std::optional<StoreQueryCriteria> m_criteria; // set by the last accepted query
    int m_nTotal = 0;
    int m_nPage = 1;
    int m_nPageCount = 0;
};
