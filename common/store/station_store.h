// The station's link to the shared store, on a thread of its own beside the read worker:
// it copies every archived read into the outbox, sends the outbox to the server, fills
// the gap a restored server has in this desk's reads, and follows the store's blacklist
// history into "blacklist.txt" (at once on the server's notification, and by a cheap
// check every few seconds in case one is missed). The read worker never waits for any of
// it: a server that is slow, refusing or away only delays the sending.
//
// Its state (connected, offline with reads waiting, the failure, a stop of the blacklist,
// the clock) is there for the window to show; each change of it is written once to
// stderr with libpq's or the server's reason.
#pragma once

#include "pg_connection.h"
#include "station_store_status.h"
#include "store_settings.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class StationStore {
public:
    // Starts the thread for the station folder stationDir (GBK, the working directory).
    StationStore(StoreSettings settings, std::string stationDir, std::string savePath, int maxCount);
    // Stops the thread at once, whatever the server is doing (a wait for it is cut short).
    ~StationStore();
    StationStore(const StationStore&) = delete;
    StationStore& operator=(const StationStore&) = delete;

    // The archive to follow, after the configuration has changed it.
    void SetArchive(std::string savePath, int maxCount);

    StationStoreStatus Status() const;

private:
    void Run();
    bool StopRequested();
    void Publish(const StationStoreStatus& status);
    // Waits up to ms for the server's notification or a stop; true when notified.
    bool WaitForServer(PgConnection& connection, int ms);

    const StoreSettings m_settings;
    const std::string m_stationDir;
    PgInterrupt m_interrupt;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_savePath;
    int m_maxCount;
    StationStoreStatus m_status;

    std::thread m_thread;
};
