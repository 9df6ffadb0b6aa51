// Inserting reads.
#include "store_reads.h"

#include "gbk.h"
#include "card_layout.h"
#include "identity_record.h"
#include "pg_connection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

// Turns archived reads into rows of one INSERT and sorts the outcome into stored, already there,
// refused and unreachable. StoreReads sets aside reads of the wrong size, sends the rest together,
// and goes read by read when the server refuses the data; StoreRead takes the same path with a
// single read. The text helpers derive column values from the raw time record and card text, which
// are stored beside them.
std::string ServerTimeText(const SystemTime& time)
{
    if (!QDate::isValid(time.wYear, time.wMonth, time.wDay) ||
        !QTime::isValid(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds))
        return "1970-01-01 00:00:00.000";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    return text;
}

std::string ServerUtcText(const SystemTime& time)
{
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
    // The empty text becomes NULL in InsertReads, whereas ServerTimeText falls back to the epoch.
    if (!date.isValid() || !clock.isValid())
        return std::string();
    return QDateTime(date, clock).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

std::string CardKindText(char kind) { return kind == '\0' || kind == kResidentKind ? std::string() : std::string(1, kind); }

std::string EnglishNameKey(std::string_view name)
{
    std::string key;
    for (const char c : name) {
        // Only a to z change and only spaces go, so "Li Na" gives "LINA"; bytes outside ASCII pass
        // through, which keeps UTF-8 text intact.
        if (c != ' ')
            key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return key;
}

namespace {

// Type numbers of the server's catalogue, for the arrays' binary form.
constexpr uint32_t kByteaType = 17;
constexpr uint32_t kTextType = 25;

void AppendInt32(std::string& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A one-dimensional array in the server's binary form: the reads of a batch travel as
// one array per column, bound as parameters like any other value, with no text escaping
// of the photos' bytes.
class BinaryArray {
public:
    explicit BinaryArray(uint32_t elementType) : m_type(elementType) {}

    void add(std::string_view value)
    {
        AppendInt32(m_elements, static_cast<uint32_t>(value.size()));
        m_elements.append(value);
        ++m_count;
    }
    void addNull()
    {
        AppendInt32(m_elements, 0xFFFFFFFF); // length -1
        m_nulls = true;
        ++m_count;
    }
    PgParam param() const
    {
        std::string bytes;
        bytes.reserve(20 + m_elements.size());
        AppendInt32(bytes, 1); // dimensions
        AppendInt32(bytes, m_nulls ? 1 : 0);
        AppendInt32(bytes, m_type);
        AppendInt32(bytes, m_count);
        AppendInt32(bytes, 1); // lower bound
        bytes += m_elements;
        return PgParam::Binary(bytes);
    }

private:
    uint32_t m_type;
    uint32_t m_count = 0;
    bool m_nulls = false;
    std::string m_elements;
};

// The rows keep the order they are given in, so the server's ids follow the desk's order.
constexpr const char* kInsertReads =
    "INSERT INTO vossa_reads (desk_id, station, stamp, read_at, base_message, photo, name, sex, id_number,"
    " latest_address, read_at_utc, card_kind, english_name, nationality)"
    " SELECT $1, $2, r.stamp, r.read_at::timestamp, r.base_message, r.photo, r.name, r.sex, r.id_number,"
    " r.latest_address, r.read_at_utc::timestamptz, r.card_kind, r.english_name, r.nationality"
    " FROM unnest($3::bytea[], $4::text[], $5::bytea[], $6::bytea[], $7::text[], $8::text[], $9::text[],"
    " $10::text[], $11::text[], $12::text[], $13::text[], $14::text[]) WITH ORDINALITY"
    " AS r(stamp, read_at, base_message, photo, name, sex, id_number, latest_address, read_at_utc, card_kind,"
    " english_name, nationality, position)"
    " ORDER BY r.position"
    " ON CONFLICT DO NOTHING";

// A read the server could make nothing of: a time record or card text of the wrong size.
bool WellFormed(const StoredRead& read)
{
    // InsertReads copies and decodes these bytes without checking their length, so only reads that
    // pass here may reach it.
    return read.stamp.size() == sizeof(SystemTime) && read.baseMessage.size() == kBaseMessageSize;
}

// Inserts the reads at the given positions in one statement.
PgResult InsertReads(PgConnection& connection, const StoreDesk& desk, std::span<const StoredRead> reads,
                     std::span<const size_t> positions)
{
    BinaryArray stamp(kByteaType), readAt(kTextType), baseMessage(kByteaType), photo(kByteaType), name(kTextType),
        sex(kTextType), idNumber(kTextType), latestAddress(kTextType), readAtUtc(kTextType), cardKind(kTextType),
        englishName(kTextType), nationality(kTextType);
    for (const size_t position : positions) {
        const StoredRead& read = reads[position];
        SystemTime time;
        std::memcpy(&time, read.stamp.data(), sizeof time);
        IdentityRecord record{};
        DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
        stamp.add(read.stamp);
        readAt.add(ServerTimeText(time));
        baseMessage.add(read.baseMessage);
        if (read.photo.empty())
            photo.addNull();
        else
            photo.add(read.photo);
        name.add(Utf8FromGbk(record.name));
        sex.add(Utf8FromGbk(record.sex));
        idNumber.add(Utf8FromGbk(record.idNumber));
        latestAddress.add(Utf8FromGbk(read.latestAddress));
        if (const std::string utc = ServerUtcText(time); utc.empty())
            readAtUtc.addNull();
        else
            readAtUtc.add(utc);
        cardKind.add(CardKindText(record.cardKind));
        englishName.add(EnglishNameKey(record.englishName));
        nationality.add(Utf8FromGbk(record.nationality));
    }
    return connection.exec(kInsertReads,
                           {PgParam::Text(desk.id), PgParam::Text(desk.label), stamp.param(), readAt.param(),
                            baseMessage.param(), photo.param(), name.param(), sex.param(), idNumber.param(),
                            latestAddress.param(), readAtUtc.param(), cardKind.param(), englishName.param(),
                            nationality.param()});
}

} // namespace

void ReadBatch::add(StoredRead read)
{
    // The size is taken before the move, which may leave the read's strings empty.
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
    return read.stamp.size() + read.baseMessage.size() + read.photo.size() + read.latestAddress.size();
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
            // Rows sent but not inserted were duplicates: 10 sent with 7 inserted gives 3 already
            // there.
            result.alreadyThere += static_cast<int>(positions.size() - inserted.affectedRows());
        } else if (!inserted.dataRefused()) {
            result.unreachable = true;
            result.failure = StatementFailure(inserted);
        }
        // True for an unreachable server as well, so that the caller does not retry read by read.
        return inserted.ok() || !inserted.dataRefused();
    };
    // With nothing sendable no statement is sent, as an INSERT without rows would be a syntax
    // error.
    if (sendable.empty() || insert(sendable))
        return result;
    // The refused statement stored and counted nothing, so sending each read again counts none
    // twice.
    for (size_t at = 0; at < sendable.size() && !result.unreachable; ++at) {
        if (!insert(std::span(&sendable[at], 1)))
            result.refused.push_back(sendable[at]);
    }
    // Reads of the wrong size were listed first, so position 4 may stand before a later refusal at
    // position 1.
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
