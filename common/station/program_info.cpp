// The window programs' --help and --version, in plain C++ (no Qt object may exist yet).
#include "common/station/program_info.h"

#include <cstdio>
#include <cstring>

// Answers help and version requests from the raw arguments with the standard library alone.
// AnswerInfoRequest scans the arguments and prints HelpText, which opens with UsageLine.
std::string UsageLine(const std::string& command)
{
    return "用法: " + command + " [--station 目录 | --default-station]";
}

std::string HelpText(const ProgramInfo& program)
{
    return UsageLine(program.command) + "\n" + program.summary +
           "\n"
           "\n"
           "  --station 目录       在该工作目录中运行。目录不存在时先建立；缺少图片、号码字形\n"
           "                      或帮助页时补上；尚未设置过（没有 Vossa.ini）的目录另得一个\n"
           "                      空密码文件 Config.dat。\n"
           "  --default-station   在用户自己的工作目录 $XDG_DATA_HOME/idcard-suite\n"
           "                      （通常是 ~/.local/share/idcard-suite）中运行，桌面菜单即用此项。\n"
           "  -h, --help          显示本帮助后退出。\n"
           "  --version           显示版本后退出。\n"
           "\n"
           "不带选项时在启动时所在的目录中运行。详见 man " +
           program.command + "。\n";
}

bool AnswerInfoRequest(int argc, char* const argv[], const ProgramInfo& program)
{
    // The first request found wins, so "--version --help" prints just the version; other arguments
    // are passed over without complaint.
    for (int at = 1; at < argc; ++at) {
        const char* argument = argv[at];
        if (std::strcmp(argument, "--station") == 0) {
            // Steps over the folder, so "--station --help" asks for no help; after a trailing
            // --station the index passes argc and the loop ends.
            ++at;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(HelpText(program).c_str(), stdout);
            return true;
        } else if (std::strcmp(argument, "--version") == 0) {
            std::printf("%s (idcard-suite) %s\n", program.command, SUITE_VERSION);
            return true;
        }
    }
    return false;
}
