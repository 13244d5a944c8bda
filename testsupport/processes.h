// Running other programs from a test, and waiting for what they do.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace archivon_test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts a program with the given arguments (argv[0] first); stdout and stderr go to files.
// -1 when it could not be started.
pid_t startProcess(const std::vector<std::string> &args, const std::string &outPath,
                   const std::string &errPath);

// Its exit status, -1 when it did not exit normally.
int waitProcess(pid_t pid);

// Ends a started program at once (SIGKILL; on Windows TerminateProcess, exit status 1);
// waitProcess still collects it.
void killProcess(pid_t pid);

// Runs a program to its end and gives its exit status and output.
ProcessResult runProcess(const std::vector<std::string> &args);

// Waits (without a time limit the test could trip over) until `condition` holds; false after
// 30 seconds, which only a broken build reaches.
bool eventually(const std::function<bool()> &condition);

}  // namespace archivon_test
