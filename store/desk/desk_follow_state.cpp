// The follow state file.
#include "store/desk/desk_follow_state.h"

#include "platform/files.h"
#include "platform/private_file.h"

#include <QByteArray>

#include <cstdlib>
#include <map>

namespace {

// Hex keeps line breaks in a fingerprint from splitting its line: "1/add/5" becomes
// 312f6164642f35. The digits come out in lower case, the only case ParseFollowState accepts.
std::string Hex(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

// "key=value" lines; nullopt when a line is not one.
std::optional<std::map<std::string, std::string>> KeyLines(std::string_view bytes)
{
    std::map<std::string, std::string> keys;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // A last line without a line break takes all that remains, so the loop still ends.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        // Only the first '=' splits, so a value may hold more of them; a repeated key keeps its
        // last value.
        keys[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return keys;
}

std::optional<long long> Number(const std::string& text)
{
    // Digits only, so a sign or blank is refused; 18 of them at most stay below the long long
    // limit, so strtoll cannot overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

std::string FollowStatePath(const std::string& stationDir) { return stationDir + "/store_follow.txt"; }

std::string FormatFollowState(const FollowState& state)
{
    return "store=" + state.storeId + "\r\nepoch=" + std::to_string(state.epoch) +
           "\r\nposition=" + std::to_string(state.position) + "\r\nevent=" + Hex(state.fingerprint) + "\r\n";
}

std::optional<FollowState> ParseFollowState(std::string_view bytes)
{
    const auto keys = KeyLines(bytes);
    // "event" must be there but may be empty, as it is written at position 0.
    if (!keys || !keys->contains("store") || !keys->contains("event"))
        return std::nullopt;
    // A missing key becomes empty text, which Number refuses.
    const auto epoch = Number(keys->contains("epoch") ? keys->at("epoch") : "");
    const auto position = Number(keys->contains("position") ? keys->at("position") : "");
    const std::string& hex = keys->at("event");
    if (!epoch || !position || keys->at("store").empty() || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return FollowState{keys->at("store"), *epoch, *position, QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString()};
}

std::optional<FollowState> LoadFollowState(const std::string& stationDir)
{
    const auto bytes = ReadFileBytes(FollowStatePath(stationDir));
    return bytes ? ParseFollowState(*bytes) : std::nullopt;
}

// Join and CatchUpBlacklist call this after blacklist.txt is written, so a failed save leaves the
// old record and the next sync repeats that work.
bool SaveFollowState(const std::string& stationDir, const FollowState& state)
{
    return WritePrivateFile(FollowStatePath(stationDir), FormatFollowState(state));
}

// With no record left, JudgeStore answers Join whatever the greeting's store identity or epoch.
bool ForgetFollowState(const std::string& stationDir) { return DeleteFileIfPresent(FollowStatePath(stationDir)); }
