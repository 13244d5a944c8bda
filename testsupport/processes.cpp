/*
 * Builds blocking runs and polling on top of startProcess and waitProcess. A child's output goes
 * through files in a scratch directory that lasts only for the call.
 */
#include "testsupport/processes.h"

#include <chrono>
#include <thread>

#include "testsupport/temp_dir.h"

namespace archivon_test {

ProcessResult runProcess(const std::vector<std::string> &args) {
    TempDir scratch("process");
    ProcessResult result;
    // A failed start hands -1 to waitProcess, which gives -1 back as the exit code.
    result.exitCode = waitProcess(startProcess(args, scratch.file("out"), scratch.file("err")));
    result.out = readFile(scratch.file("out"));
    result.err = readFile(scratch.file("err"));
    return result;
}

bool eventually(const std::function<bool()> &condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checks once more, since the condition may have come true during the last sleep.
    return condition();
}

}  // namespace archivon_test
