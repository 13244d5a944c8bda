// Helpers for the platform's tests: the shared test support (temporary directories, files,
// scoped environment and working directory, other programs) in the platform's test namespace,
// stopping the platform, and running vtool.
#pragma once

#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "testsupport/processes.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "vantra/vruntime.h"

namespace vantra::test {

using archivon_test::eventually;
using archivon_test::killProcess;
using archivon_test::ProcessResult;
using archivon_test::readFile;
using archivon_test::runProcess;
using archivon_test::ScopedCwd;
using archivon_test::ScopedEnv;
using archivon_test::startProcess;
using archivon_test::TempDir;
using archivon_test::waitProcess;
using archivon_test::writeFile;

// Ends every start of the platform, so each test begins and ends with it stopped.
inline void stopPlatform() {
    while (vantra::platformInitialised()) VantraTerm();
}

// Runs "vtool --ini INI ARGS...".
inline ProcessResult runVtool(const std::string &ini, std::vector<std::string> args) {
    args.insert(args.begin(), {VTOOL_PATH, "--ini", ini});
    return runProcess(args);
}

}  // namespace vantra::test
