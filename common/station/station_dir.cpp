// Choosing, creating and entering the station folder.
#include "common/station/station_dir.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/durable_rename.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

// Turns the command line into a working directory. StartInStationFolder passes the arguments to
// ParseStationArguments and the chosen folder to EnterStationFolder, which calls
// CreateStationFolder when the path does not exist and then changes into it. Failures travel up as
// message text, an empty string meaning success. The change of directory affects the whole
// process, so relative paths resolve against the station folder afterwards.
const char* const kStationStartFiles[5] = {"bg.bmp", "front.bmp", "back.bmp", "num.dat", "TAMSIK_FAQ.htm"};

namespace {

constexpr const char* kPasswordFile = "Config.dat";

QString Native(const fs::path& path) { return QString::fromStdString(path.string()); }

QString UsageText(const QString& program)
{
    return QStringLiteral("用法: %1 [--station 目录 | --default-station]").arg(program);
}

// The mode a new folder gets, as mkdir would give it under the process's umask.
fs::perms NewFolderPerms()
{
    // The mask can only be read by setting it, so it is zeroed and put straight back; a mask of
    // 022 gives 0755.
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<fs::perms>(0777 & ~mask);
}

// Removes what a failed creation made: the folder being filled and the parents it made.
void Undo(const fs::path& partial, const std::vector<fs::path>& madeParents)
{
    // Clean-up errors are dropped so that the caller reports the failure that led here.
    std::error_code ignored;
    if (!partial.empty())
        fs::remove_all(partial, ignored);
    // Deepest first, since remove takes only empty folders; a parent that something else has used
    // meanwhile stays.
    for (auto it = madeParents.rbegin(); it != madeParents.rend(); ++it)
        fs::remove(*it, ignored);
}

// Creates the missing parents of the folder, top down, recording each one made.
std::error_code MakeParents(const fs::path& parent, std::vector<fs::path>& made)
{
    std::vector<fs::path> missing;
    std::error_code error;
    // With only /a present, /a/b/c collects c, then b; the second loop runs backwards to create b
    // before c.
    for (fs::path level = parent; !fs::exists(level, error); level = level.parent_path()) {
        if (error || level == level.parent_path())
            return error;
        missing.push_back(level);
    }
    if (error)
        return error;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // False without an error means the folder appeared since the check. Stopping here keeps
        // folders made by others out of the list that Undo removes.
        if (!fs::create_directory(*it, error))
            return error ? error : std::make_error_code(std::errc::file_exists);
        made.push_back(*it);
    }
    return {};
}

// Fills a hidden folder beside the new one and renames it into place, so the folder
// appears whole. A folder that another program made meanwhile is kept as it is.
QString CreateStationFolder(const fs::path& folder, const fs::path& dataFolder)
{
    const QString cannot = QStringLiteral("无法创建工作目录 %1: %2").arg(Native(folder));
    // Checked before anything is created, so a missing source file needs no undoing.
    for (const char* name : kStationStartFiles)
        if (!FileExists(GbkFromUtf8((dataFolder / name).string())))
            return cannot.arg(QStringLiteral("缺少 %1").arg(Native(dataFolder / name)));

    std::vector<fs::path> madeParents;
    if (const std::error_code error = MakeParents(folder.parent_path(), madeParents)) {
        Undo({}, madeParents);
        return cannot.arg(QString::fromStdString(error.message()));
    }
    // Lying beside the target keeps the rename within one parent folder: /srv/desk is filled as
    // /srv/.desk.new-XXXXXX, whose last six characters mkdtemp replaces in place.
    std::string partialName = (folder.parent_path() / ("." + folder.filename().string() + ".new-XXXXXX")).string();
    if (!mkdtemp(partialName.data())) {
        // errno is taken before Undo, whose own calls could overwrite it.
        const std::error_code error(errno, std::generic_category());
        Undo({}, madeParents);
        return cannot.arg(QString::fromStdString(error.message()));
    }
    const fs::path partial = partialName;
    bool filled = true;
    for (const char* name : kStationStartFiles)
        filled = filled && CopyFileReplace(GbkFromUtf8((dataFolder / name).string()), GbkFromUtf8((partial / name).string()));
    // A new station's companions open with the empty password until one is set.
    filled = filled && WriteFileAtomic(GbkFromUtf8((partial / kPasswordFile).string()), "");
    std::error_code error;
    // mkdtemp creates its folder with mode 0700, so the ordinary permissions are set before the
    // rename makes it visible under its final name.
    if (filled)
        fs::permissions(partial, NewFolderPerms(), error);
    // A rename that is in place but not yet durable is a folder made: it is there to work in.
    if (filled && !error && DurableRename(partial, folder) == RenameResult::NotRenamed)
        error = std::error_code(errno, std::generic_category());
    // When the rename failed but the folder now exists, another program made it: the partial copy
    // goes, the parents stay because that folder lives in them, and the call succeeds.
    if (filled && (!error || fs::is_directory(folder))) {
        if (error)
            Undo(partial, {});
        return {};
    }
    Undo(partial, madeParents);
    // A failed copy or password file leaves the error code unset, hence the general text.
    return cannot.arg(error ? QString::fromStdString(error.message()) : QStringLiteral("写入失败"));
}

} // namespace

fs::path DefaultStationFolder(const char* xdgDataHome, const char* home)
{
    // A relative or empty XDG_DATA_HOME is passed over in favour of HOME.
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / "idcard-suite";
    if (home && *home)
        return fs::path(home) / ".local/share/idcard-suite";
    return {};
}

StationArguments ParseStationArguments(const QStringList& arguments, const char* xdgDataHome, const char* home)
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    StationArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString folder;
        // A trailing --station with no folder matches no branch and ends as a usage error below.
        if (argument == QLatin1String("--station") && i + 1 < arguments.size())
            folder = arguments[++i];
        else if (argument.startsWith(QLatin1String("--station=")))
            folder = argument.mid(10);
        else if (argument == QLatin1String("--default-station")) {
            const fs::path chosen = DefaultStationFolder(xdgDataHome, home);
            if (chosen.empty())
                return {false, {}, QStringLiteral("找不到默认工作目录: HOME 和 XDG_DATA_HOME 均未设置。")};
            folder = Native(chosen);
        }
        // One test catches three cases: an unknown argument, an empty folder name, and a second
        // folder choice after an earlier one.
        if (folder.isEmpty() || parsed.enter)
            return {false, {}, UsageText(program)};
        parsed.enter = true;
        parsed.folder = fs::path(folder.toStdString());
    }
    return parsed;
}

QString EnterStationFolder(const fs::path& folder, const fs::path& dataFolder)
{
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error).lexically_normal();
    // "/srv/desk/" keeps its final slash when normalised and so has no file name; its parent path
    // is "/srv/desk", which CreateStationFolder can split into parent and name.
    if (!absolute.has_filename())
        absolute = absolute.parent_path();
    // The programs name their files in GBK: a folder GBK cannot name would be missed.
    if (!GbkFromUtf8Exact(absolute.string()))
        return QStringLiteral("工作目录 %1 的名称含有 GBK 无法表示的字符。").arg(Native(folder));

    const fs::file_status status = fs::status(absolute, error);
    // Tested ahead of the error code, which may also be set for a path that does not exist.
    if (status.type() == fs::file_type::not_found) {
        if (QString failure = CreateStationFolder(absolute, dataFolder); !failure.isEmpty())
            return failure;
    } else if (error) {
        return QStringLiteral("无法使用工作目录 %1: %2").arg(Native(folder), QString::fromStdString(error.message()));
    } else if (status.type() != fs::file_type::directory) {
        return QStringLiteral("%1 不是目录。").arg(Native(folder));
    }
    // Creating files in a folder takes both write and search permission; a folder just created is
    // tested too.
    if (access(absolute.c_str(), W_OK | X_OK) != 0)
        return QStringLiteral("工作目录 %1 不可写。").arg(Native(folder));
    fs::current_path(absolute, error);
    if (error)
        return QStringLiteral("无法进入工作目录 %1: %2").arg(Native(folder), QString::fromStdString(error.message()));
    return {};
}

QString StartInStationFolder()
{
    const StationArguments parsed = ParseStationArguments(QCoreApplication::arguments().mid(1),
                                                          std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    // Without a folder option the error is empty, so the program stays in its starting directory.
    if (!parsed.error.isEmpty() || !parsed.enter)
        return parsed.error;
    // The data folder is found relative to the program's own folder, so it does not depend on the
    // starting directory.
    const fs::path data = fs::path(QCoreApplication::applicationDirPath().toStdString()) / SUITE_DATA_DIR_FROM_BIN;
    return EnterStationFolder(parsed.folder, data.lexically_normal());
}
