// A record as a login without the full-view right sees it: the ID number masked to its
// first six and last four characters (a foreigner's 15-character number: first three and
// last four), the address and the latest address cut to their first six characters. The
// store's functions mask the same way before a record leaves the server.
#pragma once

#include "common/record/identity_record.h"

#include <string>
#include <string_view>

// "110101********1234"; shorter numbers keep their last four.
std::string MaskIdNumber(std::string_view number);

void MaskIdentityRecord(IdentityRecord& record);
