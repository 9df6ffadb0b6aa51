// The same person under more than one number (a foreigner's card of 2017 and of 2023, say).
// Each number is a key of its own in section "BlackList" of "blacklist.txt", so every
// station, old or new, warns on any of them; section "SamePerson" links each further number
// to the person's first ("<further>=<first>"), which older programs pass over.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every link, (further number, the person's first), in the file's order, from one read.
std::vector<std::pair<std::string, std::string>> SamePersonLinks();

// The numbers of the person the number belongs to: the first, then the further ones in
// the file's order; only the number itself when it has no link.
std::vector<std::string> SamePersonNumbers(const std::string& number);

// The further numbers linked to the first, in the file's order.
std::vector<std::string> FurtherNumbers(const std::string& first);

// Links the further numbers to the first, in one write; false when the file could not be
// written.
bool LinkSamePerson(const std::string& first, const std::vector<std::string>& further);

// Removes the links of these numbers (as first or further ones), in one write.
bool UnlinkSamePerson(const std::vector<std::string>& numbers);

// The numbers typed in one box, parted by blanks or commas (ASCII or full-width).
std::vector<std::string> SplitTypedNumbers(std::string_view gbkText);
