// Sending the outbox.
#include "read_sender.h"

#include "files.h"
#include "gbk.h"
#include "pg_connection.h"
#include "read_outbox.h"

#include <filesystem>

SendOutcome SendOutbox(PgConnection& connection, const StoreDesk& desk, const std::string& stationDir)
{
    SendOutcome outcome;
    for (const std::string& file : PendingOutboxFiles(stationDir)) {
        const auto bytes = ReadFileBytes(file);
        const std::optional<StoredRead> read = bytes ? DecodeOutboxRead(*bytes) : std::nullopt;
        const StoreReadResult result = read ? StoreRead(connection, desk, *read, &outcome.failure) : StoreReadResult::Refused;
        if (result == StoreReadResult::Unreachable) {
            outcome.unreachable = true;
            break;
        }
        if (result == StoreReadResult::Refused) {
            std::error_code error;
            std::filesystem::rename(PathFromGbk(file), PathFromGbk(file + ".refused"), error);
            continue;
        }
        DeleteFileIfPresent(file);
        ++outcome.sent;
    }
    return outcome;
}
