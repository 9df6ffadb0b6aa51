// --help (-h) and --version of the window programs. They are answered before the
// program touches the window system, so they work on a terminal without a display.
#pragma once

#include <string>

// What a program says of itself.
struct ProgramInfo {
    const char* command; // "tamsik"
    const char* summary; // one line: what it does
};

// "用法: tamsik [--station 目录 | --default-station]": the first line of --help, and what a
// wrong command line is answered with.
std::string UsageLine(const std::string& command);

// The text --help prints: usage, summary, the options and the manual page.
std::string HelpText(const ProgramInfo& program);

// When an argument after the program's name is --help, -h or --version (the folder after
// --station is a folder, whatever its name), prints the answer to standard output and
// returns true: the program then ends with status 0.
bool AnswerInfoRequest(int argc, char* const argv[], const ProgramInfo& program);
