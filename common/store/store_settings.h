// The [Store] section of "Vossa.ini": whether this station folder shares its blacklist
// and its reads through a PostgreSQL server. Without the section (or with an empty
// "Connection") everything stays in the folder's files, as on a single desk.
//
//   [Store]
//   Connection=host=db.example port=5432 dbname=vossa user=desk password=...
//   Station=Gate 2
//
// The connection string may hold a password: it is kept in memory only for connecting
// and never written to a message, a window or a log.
#pragma once

#include <string>

struct StoreSettings {
    std::string connection; // a libpq connection string (key=value or URI)
    std::string station;    // this desk's name in the store, UTF-8

    bool enabled() const { return !connection.empty(); }
};

// Reads the section from the settings file at gbkPath. An empty "Station" is the
// machine's host name, so every desk has a name.
StoreSettings LoadStoreSettings(const std::string& gbkIniPath);

