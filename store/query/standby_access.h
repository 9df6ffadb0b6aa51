// The access-log line of a read that a standby serves. A standby cannot write, so the line
// goes to the primary first, and the read on the standby goes ahead only once the standby
// has received it (the standby's functions check it: no read without its line, as on the
// primary, where the reading function writes its own line in the same call). The rows
// handed over are put into the line afterwards.
#pragma once

#include "store/pg/pg_connection.h"

#include <optional>
#include <vector>

// On a primary 0 (the reading function writes its line); on a standby the line's number,
// written on the primary and arrived on the standby, named for the next read. nullopt when
// it cannot be written or does not arrive in time: then nothing may be read (the reason is
// the connection's last failure). Call it outside a transaction: the standby must see the
// line in the read's snapshot. params are what the reading function will log, in this
// order: the action, the desk, the criteria in words, the window's first and last second
// (the last one included), the ID number, the name, the sex, the station (NULL for none)
// and the reason.
std::optional<long long> OpenAccessLine(PgConnection& connection, const std::vector<PgParam>& params);

// The rows the read handed over, into the line opened for it (nothing for 0).
void CompleteAccessLine(PgConnection& connection, long long line, long long rows);
