// readersim-serial: the simulated reader on a pseudo-terminal, for a station on its serial
// driver without hardware. Runs in the folder that holds reader-sim/ until interrupted.
#include "readersim/serial_sim.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads the command line, then runs one SerialReaderSim on the main thread until a signal sets
// g_stop. The exit code is 0 after a requested stop or --help, 1 when the simulator cannot plug
// in, and 2 for wrong arguments.
std::atomic<bool> g_stop{false};

void RequestStop(int)
{
    // Only the flag is set here, since little else is allowed in a signal handler; Run sees it on
    // its next pass.
    g_stop = true;
}

constexpr const char* kUsage =
    "usage: readersim-serial [--link PATH]\n"
    "Serves the cards of reader-sim/ in this folder as a reader on a serial line: a\n"
    "pseudo-terminal reached through the link PATH (default reader-sim/tty). Point a\n"
    "station at it in its Vossa.ini:\n"
    "    [Reader]\n"
    "    Driver=serial\n"
    "    Device=reader-sim/tty\n"
    "reader-sim/reader.ini says which card lies on the reader, and besides the keys of the\n"
    "reader library: Attached=0 pulls the plug, Unplug=read pulls it halfway through the\n"
    "next read's answer, Baud the reader's rate, AnswerDelay milliseconds before each answer,\n"
    "Noise stray bytes before each answer, Answer=silent or garbage, FindResult and\n"
    "AddressResult statuses to answer. Stops on Ctrl-C, taking the link away.\n";

} // namespace

int main(int argc, char* argv[])
{
    std::string link = kDefaultSimLink;
    for (int i = 1; i < argc; ++i) {
        // A --link without a path after it falls through to the usage text and exit code 2.
        if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link = argv[++i];
        } else {
            std::fputs(kUsage, std::strcmp(argv[i], "--help") == 0 ? stdout : stderr);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // The callback holds link by reference and is called once more from the destructor of sim if
    // the plug is still in, so link must be declared before sim.
    SerialReaderSim sim(link, [&link](const std::string& terminal) {
        if (terminal.empty())
            std::printf("读卡器已拔下\n");
        else
            std::printf("读卡器已接上：%s（%s）\n", terminal.c_str(), link.c_str());
        // Shows the line at once even when the output goes to a pipe or file.
        std::fflush(stdout);
    });
    return sim.Run(g_stop) ? 0 : 1;
}
