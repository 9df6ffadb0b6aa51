// The check of the viewer's criteria, shared by the query on the archive file and the one
// on the shared store: the name without blanks (at most 31 bytes), the ID number by the
// filter check, and a time window whose end is not before its start.
#pragma once

#include "norlen/result_source.h"

#include <string>

struct CheckedCriteria {
    std::string message;  // empty when accepted; else the information text (GBK)
    // As far as the check got: the name once its length passed, the ID number and the
    // time keys once the ID number passed.
    std::string name;
    std::string idNumber;
    std::string startKey;
    std::string endKey;
};

CheckedCriteria CheckQueryCriteria(const QueryCriteria& criteria);
