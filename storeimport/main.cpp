// storeimport: loads a station folder's archive (persons.txt with its photos) and its
// blacklist.txt into the shared store named by the folder's [Store] section. Safe to run
// again: what the server already holds is left alone.
//
//   storeimport [station-folder]      (default: the working directory)
#include "files.h"
#include "pg_connection.h"
#include "settings.h"
#include "store_import.h"
#include "store_desk.h"
#include "store_schema.h"
#include "store_settings.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <memory>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: storeimport [station-folder]\n");
        return 2;
    }
    std::error_code error;
    if (argc == 2)
        std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "storeimport: cannot enter the station folder %s\n", argv[1]);
        return 2;
    }
    LoadSettings();
    const StoreSettings store = LoadStoreSettings(SettingsPath());
    if (!store.enabled()) {
        std::fprintf(stderr, "storeimport: Vossa.ini has no [Store] Connection\n");
        return 2;
    }
    // The connection string is not printed: it may hold a password.
    const std::optional<std::string> deskId = LoadDeskIdentity(CurrentDirGbk());
    if (!deskId) {
        std::fprintf(stderr, "storeimport: cannot read or make the desk identity store_desk.txt\n");
        return 1;
    }
    const StoreDesk desk{*deskId, store.station};
    OpenedStore opened = OpenStore(store.connection, {.applicationName = "storeimport: " + store.station});
    StoreFailure failure = opened.failure;
    if (opened.connection && !GreetStore(*opened.connection, desk, 0, failure))
        opened.connection.reset();
    if (!opened.connection) {
        std::fprintf(stderr, "storeimport: %s: %s\n", StoreProblemText(failure.problem), failure.reason.c_str());
        return 1;
    }
    const auto counts =
        ImportStationFolder(*opened.connection, desk, GetSavePath(), CurrentDirGbk() + "/blacklist.txt");
    if (!counts) {
        std::fprintf(stderr, "storeimport: the server failed during the import; run it again to complete it\n");
        return 1;
    }
    std::printf("station %s: %d reads stored, %d already there, %d refused; "
                "blacklist: %d added, %d already listed\n",
                store.station.c_str(), counts->readsStored, counts->readsAlreadyThere, counts->readsRefused,
                counts->blacklistAdded, counts->blacklistAlreadyListed);
    return 0;
}
