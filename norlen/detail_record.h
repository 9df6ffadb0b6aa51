// The record the card detail window shows for a result row: the row's texts cut to the
// record's field sizes, and the archived photo of the row's section in the save folder.
#pragma once

#include "identity_record.h"
#include "query_view.h"

#include <string_view>

// The photo path is empty (no photo) when the row's ID number or section name could name
// no archived photo, or when the path would not fit the record's buffer.
IdentityRecord DetailRecordFromRow(const ResultRow& row, std::string_view gbkSavePath);
