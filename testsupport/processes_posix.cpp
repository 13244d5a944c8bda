// Starting and waiting for programs on UNIX: posix_spawn and waitpid.
#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "testsupport/processes.h"

extern char **environ;

namespace archivon_test {

pid_t startProcess(const std::vector<std::string> &args, const std::string &outPath,
                   const std::string &errPath) {
    // The array borrows the strings of args, which outlive the call, and must end with a null
    // pointer.
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens descriptors 1 and 2 itself, so the parent holds neither file.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno, and takes argv[0] as a path without
    // searching PATH.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void killProcess(pid_t pid) {
    // kill treats 0 and negative ids as groups of processes, so the -1 of a failed start must not
    // reach it.
    if (pid > 0) ::kill(pid, SIGKILL);
}

int waitProcess(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal, as by killProcess, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace archivon_test
#endif
