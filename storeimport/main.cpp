// storeimport: joins a station folder to the shared store named by its [Store] section:
// loads its archive (persons.txt with its photos) under the folder's desk identity, and
// joins its blacklist.txt to the store's blacklist the way the station does (numbers the
// server lacks are added there as events from this desk, numbers the folder lacks are
// added to it, nothing is dropped). Safe to run again: what the server already holds is
// left alone.
#include "store/desk/blacklist_follow.h"
#include "store/desk/desk_follow_state.h"
#include "platform/files.h"
#include "store/pg/pg_connection.h"
#include "platform/private_file.h"
#include "common/record/settings.h"
#include "store/desk/station_store_status.h"
#include "store/data/store_desk.h"
#include "store/data/store_import.h"
#include "store/schema/store_schema.h"
#include "store/pg/store_settings.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Exit codes a script can test.
enum Exit {
    kDone = 0,
    kUsage = 2,         // a wrong command line, or a folder without a usable [Store] section
    kLocalFailure = 3,  // the folder's own files could not be read or written
    kServerFailure = 4, // the server could not be reached, refused, or failed part-way
    kStoreHeld = 5,     // the server is not the store this folder follows: blacklist left alone
};

constexpr const char* kUsageText =
    "usage: storeimport [--accept-store] [station-folder]\n"
    "\n"
    "Joins the station folder (default: the working directory) to the shared store its\n"
    "Vossa.ini [Store] section names: loads the archive's reads under the folder's desk\n"
    "identity (store_desk.txt) and joins its blacklist.txt to the store's blacklist. Safe to\n"
    "run again.\n"
    "\n"
    "  --accept-store  this folder joins the server's store as new: use it after the desk\n"
    "                  reports another database, or a history behind its own, and the server\n"
    "                  is the right one. Nothing is dropped from blacklist.txt.\n"
    "  --help          this text.\n"
    "\n"
    "exit status: 0 done; 2 wrong command line or no [Store] Connection; 3 the folder's files\n"
    "could not be read or written; 4 the server could not be reached, refused or failed\n"
    "part-way (run again); 5 the server is not the store this folder follows (its blacklist\n"
    "was left alone; see --accept-store).\n";

int Fail(int code, const char* what, const StoreFailure& failure)
{
    std::fprintf(stderr, "storeimport: %s: %s: %s\n", what, StoreProblemText(failure.problem), failure.reason.c_str());
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bool accept = false;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsageText, stdout);
            return kDone;
        }
        if (std::strcmp(argv[i], "--accept-store") == 0)
            accept = true;
        else if (argv[i][0] == '-' || folder) {
            std::fputs(kUsageText, stderr);
            return kUsage;
        } else
            folder = argv[i];
    }
    std::error_code error;
    if (folder)
        std::filesystem::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "storeimport: cannot enter the station folder %s\n", folder);
        return kUsage;
    }
    LoadSettings();
    const StoreSettings store = LoadStoreSettings(SettingsPath());
    if (!store.enabled()) {
        std::fprintf(stderr, "storeimport: Vossa.ini has no [Store] Connection\n");
        return kUsage;
    }
    // The file holds the connection string, perhaps with a password. One left open to
    // others was so before; the import goes on, and the administrator is told.
    if (!MakeFilePrivate(SettingsPath()))
        std::fprintf(stderr, "storeimport: warning: cannot make Vossa.ini owner-only; other users may read its "
                             "connection string\n");
    const std::string stationDir = CurrentDirGbk();
    const std::optional<std::string> deskId = LoadDeskIdentity(stationDir);
    if (!deskId) {
        std::fprintf(stderr, "storeimport: cannot read or make the desk identity store_desk.txt\n");
        return kLocalFailure;
    }
    const StoreDesk desk{*deskId, store.station};
    // The connection string is never printed: it may hold a password.
    OpenedStore opened = OpenStore(store.connection, {.applicationName = "storeimport: " + store.station});
    if (!opened.connection)
        return Fail(kServerFailure, "cannot use the store", opened.failure);
    PgConnection& connection = *opened.connection;
    StoreFailure failure;
    const std::optional<DeskGreeting> greeting = GreetStore(connection, desk, 0, failure);
    if (!greeting)
        return Fail(kServerFailure, "the server refused this desk", failure);
    if (accept && !ForgetFollowState(stationDir)) {
        std::fprintf(stderr, "storeimport: cannot remove store_follow.txt\n");
        return kLocalFailure;
    }

    const FollowResult joined = SyncBlacklist(connection, stationDir, desk, *greeting);
    if (!joined.failure.ok())
        return Fail(kServerFailure, "the blacklist could not be joined; run it again", joined.failure);
    // Reads go to the store this folder follows, or to a restored one, never to another
    // database that nobody has accepted.
    if (joined.stop == FollowStop::AnotherStore) {
        std::fprintf(stderr,
                     "storeimport: %s: this folder follows another store; nothing was imported. If this server "
                     "is the right one, run storeimport --accept-store\n",
                     FollowStopText(joined.stop));
        return kStoreHeld;
    }
    const auto counts = ImportStationReads(connection, desk, GetSavePath(), failure);
    if (!counts)
        return Fail(kServerFailure, "the server failed during the import; run it again to complete it", failure);
    std::printf("station %s: %d reads stored, %d already there, %d refused\n", store.station.c_str(),
                counts->readsStored, counts->readsAlreadyThere, counts->readsRefused);
    if (joined.stop == FollowStop::HistoryBehind) {
        std::fprintf(stderr,
                     "storeimport: %s: the server's blacklist history is behind this folder's or was rewritten; "
                     "the blacklist was left alone. After a restore, run storeadmin confirm-restore, or "
                     "storeimport --accept-store in this folder\n",
                     FollowStopText(joined.stop));
        return kStoreHeld;
    }
    std::printf("blacklist: %d of this folder's numbers added on the server, %d changes from the server applied here\n",
                joined.uploaded, joined.localChanges);
    return kDone;
}
