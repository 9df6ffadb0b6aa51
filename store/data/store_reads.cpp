// Inserting reads.
#include "store/data/store_reads.h"

#include "platform/gbk.h"
#include "common/record/card_layout.h"
#include "common/record/identity_record.h"
#include "store/pg/pg_connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

std::string CardKindText(char kind) { return kind == '\0' || kind == kResidentKind ? std::string() : std::string(1, kind); }

std::string EnglishNameKey(std::string_view name)
{
    std::string key;
    for (const char c : name) {
        if (c != ' ')
            key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return key;
}

namespace {

// The columns a desk fills, in the order of each row's values: the desk and its label
// ($1 and $2, the same for every row), then thirteen of the read's own.
constexpr const char* kInsertReads =
    "INSERT INTO vossa.vossa_reads (desk_id, station, stamp, read_at, base_message, photo, name, sex, id_number,"
    " latest_address, read_at_utc, card_kind, english_name, nationality, card_checks) VALUES ";
constexpr int kValuesPerRead = 13;

// A read the server could make nothing of: a time record or card text of the wrong size.
bool WellFormed(const StoredRead& read)
{
    return read.stamp.size() == sizeof(SystemTime) && read.baseMessage.size() == kBaseMessageSize;
}

// Inserts the reads at the given positions in one statement of many rows (rows go in in
// the order given, so the server's ids follow the desk's order). Every value is a bound
// parameter; the statement's text holds only their numbers.
PgResult InsertReads(PgConnection& connection, const StoreDesk& desk, std::span<const StoredRead> reads,
                     std::span<const size_t> positions)
{
    std::string sql = kInsertReads;
    std::vector<PgParam> params;
    params.reserve(2 + kValuesPerRead * positions.size());
    params.push_back(PgParam::Text(desk.id));
    params.push_back(PgParam::Text(desk.label));
    for (const size_t position : positions) {
        sql += params.size() == 2 ? "($1, $2" : ", ($1, $2";
        for (size_t k = params.size() + 1; k <= params.size() + kValuesPerRead; ++k)
            sql += ", $" + std::to_string(k);
        sql += ")";
        const StoredRead& read = reads[position];
        SystemTime time;
        std::memcpy(&time, read.stamp.data(), sizeof time);
        IdentityRecord record{};
        // A text no layout reads is stored as it came, with empty search columns.
        DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
        const std::string utc = ServerUtcText(time);
        params.push_back(PgParam::Binary(read.stamp));
        params.push_back(PgParam::Text(ServerTimeText(time)));
        params.push_back(PgParam::Binary(read.baseMessage));
        params.push_back(read.photo.empty() ? PgParam::Null() : PgParam::Binary(read.photo));
        params.push_back(PgParam::Text(Utf8FromGbk(record.name)));
        params.push_back(PgParam::Text(Utf8FromGbk(record.sex)));
        params.push_back(PgParam::Text(Utf8FromGbk(record.idNumber)));
        params.push_back(PgParam::Text(Utf8FromGbk(read.latestAddress)));
        params.push_back(utc.empty() ? PgParam::Null() : PgParam::Text(utc));
        params.push_back(PgParam::Text(CardKindText(record.cardKind)));
        params.push_back(PgParam::Text(EnglishNameKey(record.englishName)));
        params.push_back(PgParam::Text(Utf8FromGbk(record.nationality)));
        params.push_back(PgParam::Text(read.checks));
    }
    sql += " ON CONFLICT DO NOTHING";
    return connection.exec(sql.c_str(), params);
}

} // namespace

void ReadBatch::add(StoredRead read)
{
    m_bytes += StoredReadBytes(read);
    m_reads.push_back(std::move(read));
}

std::vector<StoredRead> ReadBatch::take()
{
    m_bytes = 0;
    return std::exchange(m_reads, {});
}

size_t StoredReadBytes(const StoredRead& read)
{
    return read.stamp.size() + read.baseMessage.size() + read.photo.size() + read.latestAddress.size() +
           read.checks.size();
}

StoreBatchResult StoreReads(PgConnection& connection, const StoreDesk& desk, std::span<const StoredRead> reads)
{
    StoreBatchResult result;
    std::vector<size_t> sendable;
    for (size_t position = 0; position < reads.size(); ++position)
        (WellFormed(reads[position]) ? sendable : result.refused).push_back(position);
    // False when the data of a read among them was refused (nothing of them is stored then).
    const auto insert = [&](std::span<const size_t> positions) {
        const PgResult inserted = InsertReads(connection, desk, reads, positions);
        if (inserted.ok()) {
            result.stored += static_cast<int>(inserted.affectedRows());
            result.alreadyThere += static_cast<int>(positions.size() - inserted.affectedRows());
        } else if (!inserted.dataRefused()) {
            result.unreachable = true;
            result.failure = StatementFailure(inserted);
        }
        return inserted.ok() || !inserted.dataRefused();
    };
    if (sendable.empty() || insert(sendable))
        return result;
    for (size_t at = 0; at < sendable.size() && !result.unreachable; ++at) {
        if (!insert(std::span(&sendable[at], 1)))
            result.refused.push_back(sendable[at]);
    }
    std::sort(result.refused.begin(), result.refused.end());
    return result;
}

StoreReadResult StoreRead(PgConnection& connection, const StoreDesk& desk, const StoredRead& read,
                          StoreFailure* failure)
{
    const StoreBatchResult result = StoreReads(connection, desk, std::span(&read, 1));
    if (result.unreachable) {
        if (failure)
            *failure = result.failure;
        return StoreReadResult::Unreachable;
    }
    if (!result.refused.empty())
        return StoreReadResult::Refused;
    return result.stored > 0 ? StoreReadResult::Stored : StoreReadResult::AlreadyThere;
}
