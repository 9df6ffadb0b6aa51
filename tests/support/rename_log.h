// Records, while it lives, every sync and rename DurableRename makes, in order and with
// the path each acted on; the calls still reach the system. Checks that each rename came
// between the sync of its file and the sync of its new folder.
#pragma once

#include "platform/durable_rename.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

class RenameLog {
public:
    RenameLog() : m_previous(SwapDurableRenameCalls(&kCalls)) { Steps().clear(); }
    ~RenameLog() { SwapDurableRenameCalls(m_previous); }
    RenameLog(const RenameLog&) = delete;
    RenameLog& operator=(const RenameLog&) = delete;

    // "sync <path>", "rename <from> <to>", "sync folder <path>", in the order made.
    static std::vector<std::string>& Steps()
    {
        static std::vector<std::string> steps;
        return steps;
    }

    // The file names renamed into place, in order, each of them in a durable triple; a step
    // out of that order is named instead, as "out of order: <step>".
    static std::vector<std::string> Replaced()
    {
        std::vector<std::string> names;
        const std::vector<std::string>& steps = Steps();
        for (size_t i = 0; i < steps.size(); ++i) {
            if (!steps[i].starts_with("rename "))
                continue;
            const std::string rest = steps[i].substr(7);
            const std::string from = rest.substr(0, rest.find(' '));
            const std::filesystem::path to = rest.substr(rest.find(' ') + 1);
            const bool synced = i > 0 && steps[i - 1] == "sync " + Canonical(from);
            const bool folderSynced = i + 1 < steps.size() && steps[i + 1] == "sync folder " + Canonical(to.parent_path());
            names.push_back(synced && folderSynced ? to.filename().string() : "out of order: " + steps[i]);
        }
        return names;
    }

private:
    static std::string Canonical(const std::filesystem::path& path)
    {
        std::error_code ignored;
        return std::filesystem::weakly_canonical(path, ignored).string();
    }
    static std::string PathOf(int fd)
    {
        std::error_code ignored;
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
    }
    static int SyncFile(int fd)
    {
        Steps().push_back("sync " + PathOf(fd));
        return fsync(fd);
    }
    static int Rename(const char* from, const char* to)
    {
        Steps().push_back(std::string("rename ") + from + " " + to);
        return std::rename(from, to);
    }
    static int SyncFolder(int fd)
    {
        Steps().push_back("sync folder " + PathOf(fd));
        return fsync(fd);
    }
    static constexpr DurableRenameCalls kCalls{SyncFile, Rename, SyncFolder};

    const DurableRenameCalls* m_previous;
};
