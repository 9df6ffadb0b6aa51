// The criteria of a look at the reads in words a person reads, as the store's functions
// write them into the server's access log (the server adds the time, the login, its role
// and the program).
#pragma once

#include "store/query/store_query.h"

#include <optional>
#include <string>

// The criteria on one line (UTF-8): the window to the second, then each filter given,
// e.g. "2024-03-01 00:00:00 .. 2024-03-31 23:59:59; 站点=Gate 3; 性别=男; 时钟异常".
std::string StoreCriteriaText(const StoreQueryCriteria& criteria);

// The login a session looks as, and the server's time now to the second ("YYYY-MM-DD
// HH:MM:SS"), as the access log names them.
struct StoreLookStamp {
    std::string login;
    std::string at;
};
std::optional<StoreLookStamp> LoadLookStamp(PgConnection& connection);
