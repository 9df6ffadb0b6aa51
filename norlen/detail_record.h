// A decoded read as a result row, and the record the card detail window shows for a
// result row: the row's texts cut to the record's field sizes, and the archived photo of
// the row's section in the save folder.
#pragma once

#include "common/record/identity_record.h"
#include "norlen/query_view.h"

#include <string>
#include <string_view>

// The row of a read: its time stamp text, record and section name (no station).
// checks: the words of the card checks the read raised, as the archive keeps them.
ResultRow ResultRowOf(const std::string& timeText, const IdentityRecord& record, const std::string& section,
                      std::string_view checks = {});

// The photo path is empty (no photo) when the row's ID number or section name could name
// no archived photo, or when the path would not fit the record's buffer.
IdentityRecord DetailRecordFromRow(const ResultRow& row, std::string_view gbkSavePath);
