// Not a test: makes the store's schema, roles and grants on a test's own server, as the
// administrator's command does on a site's (for the display tests, which run programs).
//
//   store_test_schema CONNECTION
#include "store/pg/pg_connection.h"
#include "store/schema/store_schema.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_test_schema CONNECTION\n");
        return 2;
    }
    PgConnection connection(argv[1]);
    const StoreFailure failure =
        connection.connected() ? UpgradeStoreSchema(connection) : ConnectFailure(connection.connectError());
    if (!failure.ok()) {
        std::fprintf(stderr, "store_test_schema: %s\n", failure.reason.c_str());
        return 1;
    }
    return 0;
}
