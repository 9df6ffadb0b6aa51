// A connection string's list of servers, one entry per server, and which of them a
// session takes. libpq knows lists ("host=a,b port=5432,5433") but, driven step by step
// as the programs drive it, leaves every timeout to the caller: a server of the list that
// does not answer at all (its machine gone, its packets dropped) would use up the whole
// attempt and the next server would never be tried. So each server is tried on its own,
// with a timeout of its own, in the order of the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One server of the list; empty fields are libpq's defaults.
struct PgHost {
    std::string host, hostaddr, port;
};

// The entries of libpq's comma-separated host, hostaddr and port lists (an empty list is
// one default entry). nullopt when the lists do not pair up (libpq then says why).
std::optional<std::vector<PgHost>> SplitHostList(std::string_view host, std::string_view hostaddr,
                                                 std::string_view port);

// Which server of a list a program's session takes.
enum class PgTarget {
    Primary,       // the one that accepts writes (desks, managers, the tools)
    PreferStandby, // a standby when one answers, else the primary (the record viewer)
};

// The target_session_attrs the session asks for: read-write for the primary whatever the
// string says (those programs cannot work on a standby); prefer-standby for the viewer
// unless the string names its own (a site may keep its viewers on the primary).
std::string SessionAttrsFor(PgTarget target, std::string_view fromString);
