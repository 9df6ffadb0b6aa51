// Finds a companion program and starts it detached.
#include "tamsik/companion_launch.h"

#include "platform/gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
constexpr size_t kMaxPath = 260;
}

std::vector<std::string> CompanionCandidates(std::string_view workingDir, std::string_view exeDir,
                                             std::string_view name)
{
    std::string local = std::string(workingDir) + "/" + std::string(name);
    // The limit counts the path's bytes as GBK spells it.
    if (GbkFromUtf8(local).size() >= kMaxPath)
        return {};
    std::vector<std::string> candidates{local};
    std::string beside = std::string(exeDir) + "/" + std::string(name);
    if (beside != local)
        candidates.push_back(std::move(beside));
    return candidates;
}

bool LaunchCompanion(const char* name)
{
    // Both folders exactly as the system names them: they need not pass through GBK.
    const QString workingDir = QDir::currentPath();
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const std::string& candidate :
         CompanionCandidates(workingDir.toStdString(), exeDir.toStdString(), name)) {
        const QFileInfo program(QString::fromStdString(candidate));
        if (program.isFile() && program.isExecutable())
            return QProcess::startDetached(program.absoluteFilePath(), {}, workingDir);
    }
    return false;
}
