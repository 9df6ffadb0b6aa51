// The security console's questions to the server: the view of hits (a desk's reads of
// listed numbers and the server's two-desk sightings) and a manager's decision on one.
// Each look goes through a store function that writes its line in the access log.
#pragma once

#include "common/record/identity_record.h"
#include "store/data/store_hits.h"

#include <optional>
#include <string>
#include <vector>

class PgConnection;

struct AlertRow {
    long long id = 0;
    bool sighting = false;    // a two-desk sighting, else a desk's read of a listed number
    std::string deskId;
    std::string station;      // the desk's label when it read (GBK)
    std::string readAt;       // the desk's local time, "YYYY-MM-DD hh:mm:ss"
    IdentityRecord record{};  // the read's card, decoded
    std::string photo;        // its photo (a BMP file's bytes); empty when none
    std::string entryValue;   // the entry the desk matched (GBK), "YYYY-MM-DD hh:mm:ss ; reason"
    bool entryListed = false; // the number is on the list now
    // A sighting's other read.
    std::string otherDeskId;
    std::string otherStation; // GBK
    std::string otherReadAt;
    std::string otherPhoto;
    HitDecision decision;
};

// What one look saw: the rows, newest first, and the snapshot the next look asks from.
struct AlertLook {
    std::string snapshot;
    std::vector<AlertRow> rows;
};

// A look: without since, the whole view (day "YYYY-MM-DD", or empty for the hits not
// decided yet and today's), at most limit rows; with since (a look's snapshot), every hit
// made or changed after it. desk: the program's label (UTF-8) for the access log.
// nullopt when the server failed.
std::optional<AlertLook> LoadAlerts(PgConnection& connection, const std::string& desk, const std::string& day,
                                    const std::string& since, int limit);

// A decision on a hit with a note (GBK). The first decision stands: decided is false when
// another came first, and decision says which stands. nullopt when the server failed.
struct DecideAnswer {
    bool decided = false;
    HitDecision decision;
};
std::optional<DecideAnswer> DecideAlert(PgConnection& connection, const std::string& desk, long long id,
                                        HitDecision::Verdict verdict, const std::string& note);
