// The serial devices a reader may be on: those that match the driver's patterns, in the
// order "auto" tries them, and those of them that can be opened now.
#pragma once

#include <string>
#include <vector>

// The paths matching each pattern in turn (shell wildcards), each pattern's matches in
// natural order (ttyS2 before ttyS10); a path matched twice is listed once.
std::vector<std::string> MatchingSerialDevices(const std::vector<std::string>& patterns);

// Whether the device can be opened now: present, ours to use and not held by another
// program (the port is opened without becoming our terminal and closed at once).
bool SerialDevicePresent(const std::string& path);
