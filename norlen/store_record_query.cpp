// Queries, pages and the export's walk on the shared store.
#include "store_record_query.h"

#include "gbk.h"
#include "pg_connection.h"
#include "query_criteria.h"
#include "query_texts.h"
#include "store_schema.h"

StoreRecordQuery::StoreRecordQuery(QueryView& view, std::string connection)
    : m_view(view), m_connectionString(std::move(connection))
{
}

StoreRecordQuery::~StoreRecordQuery() = default;

PgConnection* StoreRecordQuery::Connection()
{
    if (!m_connection || !m_connection->connected())
        m_connection = OpenStore(m_connectionString).connection;
    return m_connection.get();
}

void StoreRecordQuery::Unreachable()
{
    m_connection.reset();
    m_view.ShowInformation(GbkFromUtf8("无法连接数据库服务器"));
    m_view.SetTotalsText(std::string());
    m_view.SetPagerEnabled(false);
}

int StoreRecordQuery::SexFromBoxes() const
{
    const bool male = m_view.IsMaleChecked();
    const bool female = m_view.IsFemaleChecked();
    return male == female ? 0 : male ? 1 : 2;
}

QueryOutcome StoreRecordQuery::RunQuery(const QueryCriteria& criteria)
{
    m_nTotal = 0;
    m_nPage = 1;
    m_nPageCount = 0;
    m_criteria.reset();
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

    PgConnection* connection = Connection();
    const auto count = connection ? CountStoreReads(*connection, store) : std::nullopt;
    if (!count) {
        Unreachable();
        return QueryOutcome::Rejected;
    }
    m_criteria = store;
    m_nTotal = static_cast<int>(*count);
    if (m_nTotal == 0) {
        m_view.SetTotalsText(TotalsText(0, 1, 0));
        m_view.SetPagerEnabled(false);
        return QueryOutcome::NoMatch;
    }
    m_nPageCount = PageCountFor(m_nTotal);
    if (!ShowPage(1))
        return QueryOutcome::Rejected;
    m_view.SetPagerEnabled(m_nPageCount >= 2);
    return QueryOutcome::Results;
}

bool StoreRecordQuery::ShowPage(int page)
{
    PgConnection* connection = m_criteria ? Connection() : nullptr;
    const auto rows = connection ? LoadStoreReads(*connection, *m_criteria, static_cast<long long>(page - 1) * kRowsPerPage,
                                                  kRowsPerPage)
                                 : std::nullopt;
    if (!rows) {
        Unreachable();
        return false;
    }
    m_nPage = page;
    m_view.ClearRows();
    for (const StoreReadRow& read : *rows) {
        const IdentityRecord& r = read.record;
        m_view.AppendRow({TimeStampText(read.stamp), r.name, r.sex, r.idNumber, r.nation, r.birthDate, r.issuer,
                          r.validPeriod, r.address, r.latestAddress, "#" + std::to_string(read.id), read.station});
    }
    m_view.SetTotalsText(TotalsText(m_nTotal, m_nPage, m_nPageCount));
    return true;
}

bool StoreRecordQuery::ShowNextPage() { return m_nPage < m_nPageCount && ShowPage(m_nPage + 1); }

bool StoreRecordQuery::ShowPreviousPage() { return m_nPage > 1 && ShowPage(m_nPage - 1); }

void StoreRecordQuery::VisitExportMatches(const ExportVisit& visit)
{
    // The last query's criteria, its sex filter included, whatever the boxes say now.
    if (!m_criteria)
        return;
    PgConnection* connection = Connection();
    if (!connection ||
        !VisitStoreReads(*connection, *m_criteria,
                         [&](const StoreReadRow& read) { visit(TimeStampText(read.stamp), read.record, read.station); }))
        m_connection.reset();
}

std::vector<std::string> StoreRecordQuery::Stations()
{
    PgConnection* connection = Connection();
    return connection ? LoadStoreStations(*connection).value_or(std::vector<std::string>()) : std::vector<std::string>();
}

std::optional<std::string> StoreRecordQuery::PhotoOfRow(const ResultRow& row)
{
    const std::string& hidden = row[kSectionColumn];
    PgConnection* connection = hidden.starts_with('#') ? Connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const auto photo = LoadStoreReadPhoto(*connection, std::atoll(hidden.c_str() + 1));
    if (!photo || photo->empty())
        return std::nullopt;
    return photo;
}
