// Archived reads on the server: what one read carries, and storing reads once, many in
// one statement.
#pragma once

#include "store/data/store_desk.h"
#include "platform/systime.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class PgConnection;

// One read as the station archived it.
struct StoredRead {
    std::string stamp;         // the 16-byte time record of the archive's "TimeStamp"
    std::string baseMessage;   // the card's 256-byte text block, as read
    std::string photo;         // the archived photo (a BMP file), empty when there was none
    std::string latestAddress; // the slot's optional "Address", GBK
    std::string checks;        // the card checks the read raised: the slot's "Checks" words
};

enum class StoreReadResult {
    Stored,       // new on the server
    AlreadyThere, // this read was stored before (sent again after a crash, or imported)
    Refused,      // the server refused this read itself; sending it again will not help
    Unreachable,  // the connection failed: try again later
};

// Reads gathered for one statement: enough that the statement's own cost is small beside
// theirs, few enough bytes that a slow link carries them well within the statement timeout
// (a read with its photo is about 39 kB).
class ReadBatch {
public:
    static constexpr size_t kMaxReads = 500;
    static constexpr size_t kMaxBytes = 4 << 20;

    explicit ReadBatch(size_t maxReads = kMaxReads) : m_maxReads(maxReads) {}

    void add(StoredRead read);
    // No more reads go in (a single read larger than the bytes allowed fills it alone).
    bool full() const { return m_reads.size() >= m_maxReads || m_bytes >= kMaxBytes; }
    bool empty() const { return m_reads.empty(); }
    const std::vector<StoredRead>& reads() const { return m_reads; }
    // Hands the reads over and starts empty.
    std::vector<StoredRead> take();

private:
    size_t m_maxReads;
    std::vector<StoredRead> m_reads;
    size_t m_bytes = 0;
};

// The bytes a read takes to send (its photo, mostly).
size_t StoredReadBytes(const StoredRead& read);

// What the server made of a batch of reads.
struct StoreBatchResult {
    int stored = 0;              // new on the server
    int alreadyThere = 0;        // stored before (sent again after a crash, or imported)
    std::vector<size_t> refused; // the reads (by position) refused for their own data
    bool unreachable = false;    // stopped part-way: the connection failed (failure says why);
                                 // the reads counted nowhere above are still to go
    StoreFailure failure;
};

// Stores the reads under the desk's identity, with its label as each read's station, in
// one statement (one transaction). A read is the same read when its desk, time record and
// ID number are the same (or, for reads stored before desks had identities, its station,
// time record and ID number), so sending a read again never stores it twice. When the
// server refuses the statement for the data of some read, each read goes alone, so that
// only the refused ones stay behind.
StoreBatchResult StoreReads(PgConnection& connection, const StoreDesk& desk, std::span<const StoredRead> reads);

// One read alone. When the answer is Unreachable, failure (when given) says why.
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
