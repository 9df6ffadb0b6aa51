// Starting the companion programs (blacklist manager, record viewer) as separate
// processes that share the station's working directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr const char* kBlacklistProgram = "blacklist";
constexpr const char* kViewerProgram = "norlen";

// Where to look for the program (folders and results as UTF-8 paths), in order: the
// working directory, then the folder of the station's own executable. None when the
// working directory plus "/" and the name reach the 260-byte path limit as GBK.
std::vector<std::string> CompanionCandidates(std::string_view workingDir, std::string_view exeDir,
                                             std::string_view name);

// Starts the first candidate that is an executable file, with no arguments and the
// station's working directory, never through a shell. Returns whether one started;
// the station does not report a failure.
bool LaunchCompanion(const char* name);
