// Helpers for the runtime's tests: a fresh temporary directory, whole-file reads and writes,
// running vtool, and scoped changes of the environment and working directory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "vantra/vruntime.h"

extern char **environ;

namespace vantra::test {

// A new directory under $ARCHIVON_TEST_TMP (else /tmp), removed with everything in it.
class TempDir {
  public:
    TempDir() {
        const char *base = std::getenv("ARCHIVON_TEST_TMP");
        std::filesystem::path root = (base != nullptr && base[0] != '\0') ? base : "/tmp";
        std::filesystem::create_directories(root);
        std::string pattern = (root / "runtime-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, std::optional<std::string> value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }

  private:
    void apply(const std::optional<std::string> &value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Works in `dir` until the end of the scope.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string &dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCwd() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }

  private:
    std::filesystem::path old_;
};

// Ends every start of the platform, so each test begins and ends with it stopped.
inline void stopPlatform() {
    while (vantra::platformInitialised()) VantraTerm();
}

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts a program with the given arguments (argv[0] first); stdout and stderr go to files.
inline pid_t startProcess(const std::vector<std::string> &args, const std::string &outPath,
                          const std::string &errPath) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline int waitProcess(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end and gives its exit status and output.
inline ProcessResult runProcess(const std::vector<std::string> &args) {
    TempDir scratch;
    ProcessResult result;
    result.exitCode = waitProcess(startProcess(args, scratch.file("out"), scratch.file("err")));
    result.out = readFile(scratch.file("out"));
    result.err = readFile(scratch.file("err"));
    return result;
}

// Runs "vtool --ini INI ARGS...".
inline ProcessResult runVtool(const std::string &ini, std::vector<std::string> args) {
    args.insert(args.begin(), {VTOOL_PATH, "--ini", ini});
    return runProcess(args);
}

}  // namespace vantra::test
