// Where a desk stands in the store's blacklist history, kept in the station folder
// ("store_follow.txt", owner-only, written whole): the store it follows, that store's
// restore epoch, the last position applied and a fingerprint of the event at it. With
// them the desk tells its own store, still whole, from another database, or from one
// whose history was cut back or rewritten (an emptied or restored server).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct FollowState {
    std::string storeId;
    long long epoch = 0;
    long long position = 0;  // 0: no event applied yet
    std::string fingerprint; // of the event at position; empty at 0

    bool operator==(const FollowState&) const = default;
};

std::string FollowStatePath(const std::string& stationDir);

std::string FormatFollowState(const FollowState& state);
// nullopt for bytes that are not a whole state.
std::optional<FollowState> ParseFollowState(std::string_view bytes);

// nullopt when the desk follows no store yet (no file, or one that is not whole: joining
// again is always safe, since a join drops nothing from the desk's list).
std::optional<FollowState> LoadFollowState(const std::string& stationDir);
bool SaveFollowState(const std::string& stationDir, const FollowState& state);
// The desk joins whatever store it meets next as new (the administrator's acceptance).
bool ForgetFollowState(const std::string& stationDir);
