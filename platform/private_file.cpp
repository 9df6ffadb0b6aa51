// Owner-only files and folders.
#include "platform/private_file.h"

#include "platform/files.h"
#include "platform/gbk.h"

#include <filesystem>

namespace {

bool SetPermissions(const std::string& gbkPath, std::filesystem::perms perms)
{
    std::error_code error;
    std::filesystem::permissions(PathFromGbk(gbkPath), perms, std::filesystem::perm_options::replace, error);
    return !error;
}

constexpr auto kOwnerFile = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

} // namespace

bool WritePrivateFile(const std::string& gbkPath, std::string_view bytes)
{
    // A replaced file keeps its bits, so only a new one is ever open to others, and only
    // between its rename and the change below; the station's private files also lie in
    // private folders or carry nothing personal.
    return WriteFileAtomic(gbkPath, bytes) && SetPermissions(gbkPath, kOwnerFile);
}

bool MakePrivateFolder(const std::string& gbkPath)
{
    return CreateOneDirectory(gbkPath) && SetPermissions(gbkPath, std::filesystem::perms::owner_all);
}

bool MakeFilePrivate(const std::string& gbkPath)
{
    std::error_code error;
    const auto status = std::filesystem::status(PathFromGbk(gbkPath), error);
    if (error || !std::filesystem::is_regular_file(status))
        return false;
    // Already closed to others (a file another user made for us, say): nothing to change.
    constexpr auto kOthers = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    return (status.permissions() & kOthers) == std::filesystem::perms::none || SetPermissions(gbkPath, kOwnerFile);
}
