// Inserting reads.
#include "store_reads.h"

#include "gbk.h"
#include "card_layout.h"
#include "identity_record.h"
#include "pg_connection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdio>
#include <cstring>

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
    if (!date.isValid() || !clock.isValid())
        return std::string();
    return QDateTime(date, clock).toUTC().toString(Qt::ISODateWithMs).toStdString();
}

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

StoreReadResult StoreRead(PgConnection& connection, const StoreDesk& desk, const StoredRead& read,
                          StoreFailure* failure)
{
    if (read.stamp.size() != sizeof(SystemTime) || read.baseMessage.size() != kBaseMessageSize)
        return StoreReadResult::Refused;
    SystemTime time;
    std::memcpy(&time, read.stamp.data(), sizeof time);
    IdentityRecord record{};
    DecodeBaseMessage(record, reinterpret_cast<const uint8_t*>(read.baseMessage.data()));
    const std::string utc = ServerUtcText(time);

    const PgResult result = connection.exec(
        "INSERT INTO vossa_reads (desk_id, station, stamp, read_at, base_message, photo, name, sex, id_number,"
        " latest_address, read_at_utc, card_kind, english_name, nationality)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11::timestamptz, $12, $13, $14)"
        " ON CONFLICT DO NOTHING",
        {PgParam::Text(desk.id), PgParam::Text(desk.label), PgParam::Binary(read.stamp),
         PgParam::Text(ServerTimeText(time)),
         PgParam::Binary(read.baseMessage), read.photo.empty() ? PgParam::Null() : PgParam::Binary(read.photo),
         PgParam::Text(Utf8FromGbk(record.name)), PgParam::Text(Utf8FromGbk(record.sex)),
         PgParam::Text(Utf8FromGbk(record.idNumber)), PgParam::Text(Utf8FromGbk(read.latestAddress)),
         utc.empty() ? PgParam::Null() : PgParam::Text(utc), PgParam::Text(CardKindText(record.cardKind)),
         PgParam::Text(EnglishNameKey(record.englishName)), PgParam::Text(Utf8FromGbk(record.nationality))});
    if (result.ok())
        return result.affectedRows() > 0 ? StoreReadResult::Stored : StoreReadResult::AlreadyThere;
    if (result.dataRefused())
        return StoreReadResult::Refused;
    if (failure)
        *failure = StatementFailure(result);
    return StoreReadResult::Unreachable;
}
