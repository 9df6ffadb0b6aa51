// The desk identity file and the greeting.
#include "store/data/store_desk.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "store/pg/pg_connection.h"

#include <QDateTime>
#include <QUuid>

#include <cstdio>
#include <filesystem>

namespace {

// Keeps a random identity in the station folder and presents it to the server. The identity is
// read from its file, or made and written when there is no file; a file that exists but cannot be
// used gives nullopt and not a new identity. The start of the identity goes into the connection's
// session name, followed by as much of the label as fits once escaped to ASCII. The greeting sends
// the full identity with the label, the clock and the waiting reads, and brings back the store's
// state.
constexpr const char* kDeskFile = "/store_desk.txt";
constexpr size_t kSessionNameBytes = 63; // the server's NAMEDATALEN less its terminator
constexpr size_t kDeskIdShown = 8;

bool LooksLikeIdentity(const std::string& text)
{
    // The lower bound equals kDeskIdShown, so an accepted identity fills the short form in
    // SessionName. A generated UUID without braces has 36 characters.
    if (text.size() < 8 || text.size() > 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> LoadDeskIdentity(const std::string& stationDir)
{
    const std::string path = stationDir + kDeskFile;
    if (const auto bytes = ReadFileBytes(path)) {
        std::string text = *bytes;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // A file that is there but not an identity is not replaced: a person edited it,
        // and a new identity would make this desk another desk.
        if (LooksLikeIdentity(text))
            return text;
        return std::nullopt;
    }
    // The read also fails for a file that exists but cannot be opened. Only a clear "not there"
    // may lead to a new identity, so an error from the check itself ends here too.
    std::error_code error;
    if (std::filesystem::exists(PathFromGbk(path), error) || error)
        return std::nullopt;
    const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    if (!WriteFileAtomic(path, id + "\n"))
        return std::nullopt;
    std::filesystem::permissions(PathFromGbk(path), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, error);
    return id;
}

std::optional<std::string> ExistingDeskIdentity(const std::string& stationDir)
{
    std::error_code error;
    // Checked first because LoadDeskIdentity would make a missing file; this call must leave a
    // folder without identity as it is.
    if (!std::filesystem::exists(PathFromGbk(stationDir + kDeskFile), error))
        return std::nullopt;
    return LoadDeskIdentity(stationDir);
}

std::string SessionName(const std::string& program, const std::string& deskId, const std::string& label)
{
    std::string name = program;
    if (!deskId.empty())
        name += " " + deskId.substr(0, kDeskIdShown);
    if (label.empty())
        return name;
    name += ' ';
    for (const char32_t c : QString::fromStdString(label).toStdU32String()) {
        std::string piece;
        // The backslash starts an escape below, so one in the label is doubled to keep the two
        // apart.
        if (c == '\\')
            piece = "\\\\";
        else if (c >= 0x20 && c < 0x7F)
            piece = static_cast<char>(c);
        else {
            char escaped[16];
            // U+00E4 becomes "\00e4" (5 bytes) and U+1F600 becomes "\+01f600" (8 bytes), well
            // within the buffer. Control characters take this path as well.
            std::snprintf(escaped, sizeof escaped, c > 0xFFFF ? "\\+%06x" : "\\%04x", static_cast<unsigned>(c));
            piece = escaped;
        }
        // Whole characters only: the server would cut an escape in two.
        if (name.size() + piece.size() > kSessionNameBytes)
            break;
        name += piece;
    }
    return name;
}

std::optional<DeskGreeting> GreetStore(PgConnection& connection, const StoreDesk& desk, int waitingReads,
                                       StoreFailure& failure)
{
    // The UTC text ends in Z, so the server's cast does not depend on the session's time zone.
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    const PgResult result = connection.exec(
        "SELECT (extract(epoch FROM $3::timestamptz - server_now) * 1000)::bigint, store_id, epoch, history_position"
        " FROM vossa.vossa_desk_hello($1, $2, $3::timestamptz, $4::integer)",
        {PgParam::Text(desk.id), PgParam::Text(desk.label), PgParam::Text(now),
         PgParam::Text(std::to_string(waitingReads))});
    if (!result.ok() || result.rows() != 1) {
        failure = StatementFailure(result);
        return std::nullopt;
    }
    DeskGreeting greeting;
    // Positive when the desk's clock is ahead: 2.5 seconds ahead gives 2500.
    greeting.clockOffsetMs = result.integer(0, 0);
    greeting.storeId = result.text(0, 1);
    greeting.epoch = result.integer(0, 2);
    greeting.historyPosition = result.integer(0, 3);
    return greeting;
}
