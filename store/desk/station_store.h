// The station's link to the shared store, on a thread of its own beside the read worker:
// it copies every archived read into the outbox (archive_capture.h: the station's
// archiving tells it of each new read, so an idle desk never reads its archive again),
// sends the outbox to the server in batches, fills the gap a restored server has in this
// desk's reads, and follows the store's blacklist history into "blacklist.txt" (at once on
// the server's notification, and at each greeting in case one was missed). A blacklist hit
// the read worker raises goes to the server ahead of all of that (hit_outbox.h), and
// security's decision on it comes back the same way as the blacklist. It sleeps
// until one of those is due. The read worker never waits for any of
// it: a server that is slow, refusing or away only delays the sending.
//
// Its state (connected, offline with reads waiting, the failure, a stop of the blacklist,
// the clock) is there for the window to show; each change of it is written once to
// stderr with libpq's or the server's reason.
#pragma once

#include "common/files/archive.h"
#include "store/desk/hit_outbox.h"
#include "store/pg/pg_connection.h"
#include "store/desk/station_store_status.h"
#include "store/pg/store_settings.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How often the thread greets the server, and looks at the archive for a change from
// outside (and again after a change no note explains); station_store.cpp says why these.
// A test passes shorter ones.
struct StationStorePeriods {
    std::chrono::milliseconds greet{30000};
    std::chrono::milliseconds look{10000};
    std::chrono::milliseconds lookAgain{1000};
};

class StationStore {
public:
    // Starts the thread for the station folder stationDir (GBK, the working directory).
    StationStore(StoreSettings settings, std::string stationDir, std::string savePath, int maxCount,
                 StationStorePeriods periods = {});
    // Stops the thread at once, whatever the server is doing (a wait for it is cut short).
    ~StationStore();
    StationStore(const StationStore&) = delete;
    StationStore& operator=(const StationStore&) = delete;

    // The archive to follow, after the configuration has changed it.
    void SetArchive(std::string savePath, int maxCount);

    // A read the station has just archived (called on the read worker's thread, which it
    // never holds up).
    void NoteArchived(const ArchiveAddition& read);

    // Tells security of a read of a listed number (called on the read worker's thread): the
    // hit is in the outbox when this returns, and on its way to the server at once.
    void RaiseHit(const BlacklistHit& hit);

    StationStoreStatus Status() const;
    // How many times the thread has read the whole archive index (for the tests and the
    // benchmark).
    int ArchiveWalks() const;

private:
    void Run();
    bool StopRequested();
    void Publish(const StationStoreStatus& status);
    // What woke the thread from the server: a change of the blacklist, a decision on one
    // of this desk's hits.
    struct Notified {
        bool blacklist = false;
        bool decision = false;
    };
    // Waits up to ms for the server's notification (with a connection), a note or a stop.
    Notified Wait(PgConnection* connection, const std::string& deskId, int ms);
    // The latest hit: its sending, and security's decision on it.
    void NoteHitSent(long long number, const RaisedHit& raised);
    long long OpenHitId() const;
    void NoteDecision(const DecidedHit& decided);

    const StoreSettings m_settings;
    const std::string m_stationDir;
    const StationStorePeriods m_periods;
    PgInterrupt m_interrupt;
    PgInterrupt m_noted; // rung by each note and hit, so the thread wakes for it
    HitOutbox m_hits;

    mutable std::mutex m_mutex;
    bool m_stop = false;
    std::string m_savePath;
    int m_maxCount;
    std::vector<ArchiveAddition> m_notes; // not yet taken by the thread
    bool m_notesLost = false;          // too many piled up: the thread walks the archive instead
    StationStoreStatus m_status;
    HitReport m_hit; // the latest hit, beside the thread's status
    int m_archiveWalks = 0;

    std::thread m_thread;
};
