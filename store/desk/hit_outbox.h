// The station's blacklist hits waiting for the server, in "store_hits/" of the station
// folder: one file per hit, named by a running number, written whole before the warning
// shows, so that no crash or outage loses a hit. A file goes once the server holds its hit
// (the server knows a hit sent again, so a crash in between doubles nothing); one the
// server refuses for its data stays as "<file>.refused" for a person to look at. The
// folder and its files are owner-only: they hold card text and photos.
//
// The read worker adds and the store thread sends: every member may be called from any
// thread.
#pragma once

#include "store/data/store_hits.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder in the station folder (GBK).
std::string HitOutboxFolder(const std::string& stationDir);

// The bytes of a hit's file and back; nullopt for bytes that are not one.
std::string EncodeHitFile(const BlacklistHit& hit);
std::optional<BlacklistHit> DecodeHitFile(std::string_view bytes);

class HitOutbox {
public:
    // Lists the hits waiting in the station folder.
    explicit HitOutbox(std::string stationDir);

    // Writes the hit as the next file; its number, or 0 when it could not be written.
    long long Add(const BlacklistHit& hit);

    // The numbers of the waiting hits, oldest first.
    std::vector<long long> Waiting() const;
    bool AnyWaiting() const;
    // A waiting hit's contents; nullopt when its file cannot be read or made out.
    std::optional<BlacklistHit> Load(long long number) const;

    // The server holds the hit: its file goes. Or it refused it: the file stays aside.
    void Sent(long long number);
    void Refused(long long number);
    // Takes the hits that unwanted picks, waiting or refused (their files go; a file no one
    // can make out stays, for the sending to put aside); how many went, or nullopt when a
    // file could not be removed (it then stays).
    std::optional<int> Drop(const std::function<bool(const BlacklistHit&)>& unwanted);

private:
    std::string PathOf(long long number) const;

    const std::string m_stationDir;
    mutable std::mutex m_mutex;
    std::vector<long long> m_waiting;
    long long m_next = 1;
};
