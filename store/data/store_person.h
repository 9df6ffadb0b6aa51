// What the store holds on one person, by ID number, for the administrator: the reads by
// desk and time, the blacklist's events, the hits and sightings told to security, and the lines of the access log whose looks
// could have shown them (a lookup or query of the number itself, or a query whose window,
// name, sex and station take in one of the person's reads); and the erasure of that
// person's reads. Both are lines of the access log themselves. Numbers are ASCII.
#pragma once

#include <optional>
#include <string>
#include <vector>

class PgConnection;
struct StoreFailure;

struct HeldRead {
    std::string readAt;  // the desk's time, as the server prints it
    std::string desk;    // the desk's label now (or the station label of a read without desk)
    std::string station; // the station label it was read under
    bool hasPhoto = false;
};

struct HeldEvent {
    std::string madeAt;
    std::string action; // add or delete
    std::string value;  // an add's "date ; reason"
    std::string login;
    std::string role;
};

struct HeldHit {
    std::string kind;      // listed (a desk's read of a listed number) or sighting (two desks)
    std::string readAt;    // the desk's time of the read
    std::string station;   // the desk's label then
    std::string decision;  // pass, refuse, or empty while open
    std::string decidedBy;
    std::string decidedAt;
    std::string note;
};

struct HeldLook {
    std::string at;
    std::string login;
    std::string program;
    std::string action;
    std::string criteria;
    long long rows = 0;
};

struct PersonReport {
    std::vector<HeldRead> reads;
    std::vector<HeldEvent> events;
    std::vector<HeldHit> hits;
    std::vector<HeldLook> looks;
    std::string erasedAt; // when an earlier erasure named this number; empty when none did
};

// nullopt with the server's reason in failure when the server failed.
std::optional<PersonReport> LoadPersonReport(PgConnection& connection, const std::string& number,
                                             StoreFailure& failure);

struct PersonErasure {
    long long reads = 0;
    long long events = 0;
    bool erasedBefore = false;
};

// Erases the number's reads and photos (and with withBlacklist its blacklist entry and
// history) in one transaction, with an erasure event the desks follow.
std::optional<PersonErasure> ErasePerson(PgConnection& connection, const std::string& number, const std::string& reason,
                                         bool withBlacklist, StoreFailure& failure);
