// The station's link to the shared store, on a thread of its own beside the read worker:
// it copies every archived read into the outbox, sends the outbox to the server, and
// keeps "blacklist.txt" in step with the server's blacklist (at once on the server's
// notification, and by a pull every few seconds in case one is missed). The read worker
// never waits for any of it: a server that is slow or away only delays the sending.
#pragma once

#include "store_settings.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class StationStore {
public:
    // Starts the thread for the station folder stationDir (GBK, the working directory).
    StationStore(StoreSettings settings, std::string stationDir, std::string savePath, int maxCount);
    // Stops the thread; a connection attempt under way may hold this up to its timeout.
    ~StationStore();
    StationStore(const StationStore&) = delete;
    StationStore& operator=(const StationStore&) = delete;

    // The archive to follow, after the configuration has changed it.
    void SetArchive(std::string savePath, int maxCount);

private:
    void Run();
    bool StopRequested();
    // Waits up to ms for the server's notification or a stop; true when notified.
    bool WaitForServer(class PgConnection& connection, int ms);

    const StoreSettings m_settings;
    const std::string m_stationDir;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_savePath;
    int m_maxCount;

    std::thread m_thread;
};
