// The [Privacy] section of "Vossa.ini": what a desk without the shared store does to keep
// personal data to what its purpose needs (a desk on the store follows the store's roles
// and retention as well).
//
//   [Privacy]
//   Mask=1       the record viewer shows ID numbers and addresses masked (default 0)
//   KeepDays=90  the station blanks archived reads older than that many days, at start
//                and once a day (default 0: kept until the ring overwrites them)
#pragma once

#include <string>

struct PrivacySettings {
    bool mask = false;
    int keepDays = 0;
};

PrivacySettings LoadPrivacySettings(const std::string& gbkIniPath);
