/*
 * Answers by making a real link in a temporary directory on Windows, and with a constant
 * elsewhere.
 */
#include "testsupport/symbolic_links.h"

#include <filesystem>
#include <system_error>

#include "testsupport/temp_dir.h"

namespace archivon_test {

bool symbolicLinksCanBeMade() {
#if defined(_WIN32)
    // The static runs the trial once per process and keeps its answer.
    static const bool can = [] {
        TempDir dir("links");
        writeFile(dir.file("target"), "");
        std::error_code failed;
        std::filesystem::create_symlink(dir.file("target"), dir.file("link"), failed);
        return !failed;
    }();
    return can;
#else
    return true;
#endif
}

}  // namespace archivon_test
