// What the store holds on one person as the sheets of a workbook to hand to them: a sheet
// that says what it is, who made it and when, then the reads, the blacklist's events, the
// hits and sightings, and the looks that could have shown them. Texts in Chinese, the
// store's own words (actions, decisions) put into Chinese where they are the store's. Pure.
#pragma once

#include "store/data/store_person.h"
#include "storeadmin/report_files.h"

#include <string>
#include <vector>

std::vector<BookSheet> PersonSheets(const std::string& number, const PersonReport& report, const std::string& madeBy,
                                    const std::string& madeAt);
