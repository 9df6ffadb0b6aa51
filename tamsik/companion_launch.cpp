// Finds a companion program and starts it detached.
#include "companion_launch.h"

#include "files.h"
#include "gbk.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace {
constexpr size_t kMaxPath = 260;
}

std::vector<std::string> CompanionCandidates(std::string_view workingDir, std::string_view exeDir,
                                             std::string_view name)
{
    std::string local = std::string(workingDir) + "/" + std::string(name);
    if (local.size() >= kMaxPath)
        return {};
    std::vector<std::string> candidates{local};
    std::string beside = std::string(exeDir) + "/" + std::string(name);
    if (beside != local)
        candidates.push_back(std::move(beside));
    return candidates;
}

bool LaunchCompanion(const char* name)
{
    const std::string workingDir = CurrentDirGbk();
    const std::string exeDir = GbkFromQString(QCoreApplication::applicationDirPath());
    for (const std::string& candidate : CompanionCandidates(workingDir, exeDir, name)) {
        const QFileInfo program(QStringFromGbk(candidate));
        if (program.isFile() && program.isExecutable())
            return QProcess::startDetached(program.absoluteFilePath(), {}, QStringFromGbk(workingDir));
    }
    return false;
}
