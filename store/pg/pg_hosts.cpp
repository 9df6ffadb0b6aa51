// Splitting a connection string's server list.
#include "store/pg/pg_hosts.h"

#include <algorithm>

namespace {

// Empty items are kept, so "a,,b" gives three items and "a," gives two: an item's position is what
// pairs it with the other lists.
std::vector<std::string> CommaList(std::string_view text)
{
    std::vector<std::string> items;
    // The loop would return one empty item here, and SplitHostList could no longer tell a list not
    // given from a list of one.
    if (text.empty())
        return items;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        items.emplace_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            return items;
        at = comma + 1;
    }
}

} // namespace

std::optional<std::vector<PgHost>> SplitHostList(std::string_view host, std::string_view hostaddr,
                                                 std::string_view port)
{
    const std::vector<std::string> hosts = CommaList(host);
    const std::vector<std::string> addresses = CommaList(hostaddr);
    const std::vector<std::string> ports = CommaList(port);
    if (!hosts.empty() && !addresses.empty() && hosts.size() != addresses.size())
        return std::nullopt;
    // The 1 yields the default entry when neither list is given. Hosts "a,b" with port "5432" make
    // two entries that share the port; with three ports they are refused.
    const size_t count = std::max<size_t>({hosts.size(), addresses.size(), 1});
    // One port serves every server; otherwise one port each.
    if (ports.size() > 1 && ports.size() != count)
        return std::nullopt;
    std::vector<PgHost> entries(count);
    for (size_t i = 0; i < count; ++i) {
        entries[i].host = hosts.empty() ? "" : hosts[i];
        entries[i].hostaddr = addresses.empty() ? "" : addresses[i];
        // The size checks above keep ports[i] in range.
        entries[i].port = ports.empty() ? "" : ports.size() == 1 ? ports[0] : ports[i];
    }
    return entries;
}

std::string SessionAttrsFor(PgTarget target, std::string_view fromString)
{
    if (target == PgTarget::Primary)
        return "read-write";
    return fromString.empty() ? "prefer-standby" : std::string(fromString);
}
