// The [Store] section of "Vossa.ini": whether this station folder shares its blacklist
// and its reads through a PostgreSQL server. Without the section (or with an empty
// "Connection") everything stays in the folder's files, as on a single desk.
//
//   [Store]
//   Connection=host=db.example port=5432 dbname=vossa user=desk password=...
//   Station=Gate 2
//   ManagerConnection=...   (optional: the blacklist manager's own login)
//   ViewerConnection=...    (optional: the record viewer's own login)
//
// The connection string may hold a password: it is kept in memory only for connecting
// and never written to a message, a window or a log.
#pragma once

#include <string>

struct StoreSettings {
    std::string connection; // a libpq connection string (key=value or URI)
    std::string station;    // this desk's name in the store, UTF-8
    bool tooLong = false;   // a connection was given but is longer than a value may be (not used)

    bool enabled() const { return !connection.empty(); }
};

// Reads the section from the settings file at gbkPath. An empty "Station" is the
// machine's host name, so every desk has a name.
StoreSettings LoadStoreSettings(const std::string& gbkIniPath);


// The companions' keys: a desk's login may only send reads and follow the blacklist, so the
// blacklist manager and the record viewer connect with a login of their own where the
// section names one.
constexpr const char* kManagerConnectionKey = "ManagerConnection";
constexpr const char* kViewerConnectionKey = "ViewerConnection";

// The section as a companion uses it: its own connection (key) in place of "Connection"
// when that is given, also in a folder whose section has no "Connection" (a viewer's or a
// manager's own machine).
StoreSettings LoadCompanionStoreSettings(const std::string& gbkIniPath, const char* key);
