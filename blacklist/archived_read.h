// Finds a listed person's read in the reader station's archive ("persons.txt" in the save
// folder), so the manager can show it as a card.
#pragma once

#include "identity_record.h"

#include <string_view>

struct ArchivedRead {
    enum class Status {
        Found,       // record holds the read, its photoPath the slot's archived photo
        NotFound,    // no archive, an empty one, or no read of the number in it
        PathTooLong, // the archive's path does not fit in 260 bytes
    };
    Status status = Status::NotFound;
    IdentityRecord record{};
};

// The read with the lowest slot number among slots 1 to the archive's counter whose ID
// number equals the number byte for byte. The photo path is left empty when the number is
// not 17 digits and a digit or X, so no number can name a file outside the save folder.
ArchivedRead FindArchivedRead(std::string_view savePath, const char* number);
