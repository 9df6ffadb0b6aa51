// Folder creation for the save folder.
#include "tamsik/path_folders.h"

#include "platform/files.h"

#include <string_view>

// Each level keeps its trailing slash: "/data/a/x.txt" tries "/", "/data/" and "/data/a/". Text
// after the last slash is taken as a file name and ignored.
bool CreatePathFolders(const char* gbkPath)
{
    const std::string_view path(gbkPath);
    const size_t last = path.rfind('/');
    if (last == std::string_view::npos)
        return false;
    bool ok = true;
    for (size_t end = path.find('/'); end <= last; end = path.find('/', end + 1)) {
        const std::string_view level = path.substr(0, end + 1);
        if (!DirectoryExists(level) && !CreateOneDirectory(level))
            ok = false;
    }
    return ok;
}
