// Archived reads on the server: what one read carries, and storing it once.
#pragma once

#include "store_desk.h"
#include "systime.h"

#include <string>
#include <string_view>

class PgConnection;

// One read as the station archived it.
struct StoredRead {
    std::string stamp;         // the 16-byte time record of the archive's "TimeStamp"
    std::string baseMessage;   // the card's 256-byte text block, as read
    std::string photo;         // the archived photo (a BMP file), empty when there was none
    std::string latestAddress; // the slot's optional "Address", GBK
};

enum class StoreReadResult {
    Stored,       // new on the server
    AlreadyThere, // this read was stored before (sent again after a crash, or imported)
    Refused,      // the server refused this read itself; sending it again will not help
    Unreachable,  // the connection failed: try again later
};

// Stores the read under the desk's identity, with its label as the read's station. A read
// is the same read when its desk, time record and ID number are the same (or, for reads
// stored before desks had identities, its station, time record and ID number). When the
// answer is Unreachable, failure (when given) says why.
StoreReadResult StoreRead(PgConnection& connection, const StoreDesk& desk, const StoredRead& read,
                          StoreFailure* failure = nullptr);

// The card kind as the store keeps it: empty for the resident card, else the kind character.
std::string CardKindText(char kind);
// An English name as the store keeps it for the name filter: its letters in capitals,
// without blanks (as the viewer's filter compares it).
std::string EnglishNameKey(std::string_view name);

// The time of a 16-byte time record as the server's timestamp text
// ("YYYY-MM-DD hh:mm:ss.mmm"); a record that names no real instant gives the epoch, so a
// damaged stamp cannot hold up the reads behind it.
std::string ServerTimeText(const SystemTime& time);
// The same instant in UTC ("YYYY-MM-DDThh:mm:ss.mmmZ"), read as the desk's local time;
// empty for a record that names no real instant.
std::string ServerUtcText(const SystemTime& time);
