// The server's access log, as the viewer and the manager write it: one line for each
// query, export and lookup of the reads, with the criteria in words a person reads.
// The server adds the time, the login and the program's session name.
#pragma once

#include "store_query.h"

#include <string>

class PgConnection;

// What each line says was done.
constexpr const char* kAccessQuery = "query";
constexpr const char* kAccessExport = "export";
constexpr const char* kAccessLookup = "lookup";

// The criteria on one line (UTF-8): the window to the second, then each filter given,
// e.g. "2024-03-01 00:00:00 .. 2024-03-31 23:59:59; 站点=Gate 3; 性别=男; 时钟异常".
std::string StoreCriteriaText(const StoreQueryCriteria& criteria);

// Appends the line (desk: the program's station label, criteria: UTF-8); false when the
// server failed, in which case the reads must not be shown.
bool LogStoreAccess(PgConnection& connection, const char* action, const std::string& desk,
                    const std::string& criteria, long long rows);
