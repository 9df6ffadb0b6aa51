// Blacklist hits on the server, as the desk raises them: a read of a listed number told to
// security ahead of everything else, and the decision security makes on it. Texts are GBK
// here and UTF-8 on the server.
#pragma once

#include "store/data/store_desk.h"
#include "store/pg/store_failure.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

class PgConnection;

// The server announces on kHitsChannel each hit made or decided (its number) and on
// kDecisionsChannel each decision on a desk's hit ("<desk id> <hit number>"). Payloads
// only wake a listener to ask: any login may notify any channel.
constexpr const char* kHitsChannel = "vossa_hits";
constexpr const char* kDecisionsChannel = "vossa_decisions";

// One read of a listed number, as the station raised its warning.
struct BlacklistHit {
    std::string stamp;       // the 16-byte time record of the warning
    std::string baseMessage; // the card's 256-byte text block, as read
    std::string photo;       // the decoded photo (a BMP file's bytes); empty when none
    std::string entryValue;  // the entry the number matched, "YYYY-MM-DD hh:mm:ss ; reason"
};

// What security decided on a hit.
struct HitDecision {
    enum class Verdict { Open, Pass, Refuse };
    Verdict verdict = Verdict::Open;
    std::string login;      // who decided (the server's login)
    long long atMs = 0;     // when the server recorded it (ms since 1970, UTC)
    std::string note;       // GBK

    bool operator==(const HitDecision&) const = default;
};

// The verdict as the server names it ("pass", "refuse"; anything else is open) and back.
HitDecision::Verdict VerdictNamed(const std::string& name);
const char* VerdictName(HitDecision::Verdict verdict);

struct RaisedHit {
    long long id = 0;      // the server's number of the hit (0 unless it is there)
    bool refused = false;  // the server refused the hit's data: sending it again cannot help
    StoreFailure failure;  // why not, when neither (try again later)
};

// Raises the hit under the desk's identity and label; sent again, it answers the same number.
RaisedHit RaiseStoreHit(PgConnection& connection, const StoreDesk& desk, const BlacklistHit& hit);

// The decisions made on some of the desk's own hits, by hit number (open ones give none);
// nullopt when the server failed.
struct DecidedHit {
    long long id = 0;
    HitDecision decision;
};
std::optional<std::vector<DecidedHit>> LoadHitDecisions(PgConnection& connection, const StoreDesk& desk,
                                                        std::span<const long long> ids);
