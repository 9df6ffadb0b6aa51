// Runs one of the suite's command-line programs to its end and tells how it ended. Through
// posix_spawn rather than QProcess: once a process has made a QProcess, ThreadSanitizer no
// longer sees the locks its main thread takes (Qt's own doing), so a test that goes on with
// threads of its own afterwards would be reported for races it does not have.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

struct ProgramRun {
    int exitCode = -1; // -1: not started, or ended by a signal
    std::string errors; // what it wrote on standard error
};

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    ProgramRun run;
    int errorPipe[2];
    if (pipe(errorPipe) != 0)
        return run;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, errorPipe[0]);
    pid_t child = -1;
    const bool started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    char buffer[4096];
    for (ssize_t n; started && (n = read(errorPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            run.errors.append(buffer, static_cast<size_t>(n));
    }
    close(errorPipe[0]);
    int status = 0;
    if (started && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}
