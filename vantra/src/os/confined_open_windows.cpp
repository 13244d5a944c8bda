/*
 * Windows side of the confined file operations: thin forwards to the C library, std::filesystem
 * and the rename and sync helpers of os/file_ops.h. No root directory is stored here, so a path is
 * used just as the caller gives it. Failures come back as return values, except from openConfined,
 * which returns a descriptor or -1 with errno set.
 */
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "os/confined_open.h"
#include "os/file_ops.h"

namespace vantra::os {

// Windows resolves links (reparse points) differently and makes them only for users allowed to;
// the path check before the open stays the rule there.
void confineBelow(const std::string &) {}

int openConfined(const char *path, int flags, int mode) {
    return ::_open(path, flags | _O_NOINHERIT, mode);
}

int statConfined(const std::string &path, struct stat &info) {
    return ::stat(path.c_str(), &info) == 0 ? 0 : errno;
}

int unlinkConfined(const std::string &path) {
    return ::_unlink(path.c_str()) == 0 ? 0 : errno;
}

int unlinkConfinedWithCompanions(const std::string &path,
                                 std::initializer_list<const char *> suffixes) {
    // All names are built before the first unlink, so running out of memory throws while every
    // file still exists. For path "a.db" and suffix "-x" the name is "a.db-x".
    std::vector<std::string> companions;
    companions.reserve(suffixes.size());
    for (const char *suffix : suffixes) companions.push_back(path + suffix);
    if (::_unlink(path.c_str()) != 0) return errno;
    // Reached only once the main file is gone; a companion that is missing or cannot be removed
    // does not change the result.
    for (const std::string &companion : companions) ::_unlink(companion.c_str());
    return 0;
}

int renameConfined(const std::string &from, const std::string &to, bool replace) {
    return replace ? renameReplace(from, to) : renameNoReplace(from, to);
}

int makeDirectoriesConfined(const std::string &path, unsigned) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path), error);
    return error ? error.value() : 0;
}

int syncDirectoryConfined(const std::string &directory) {
    return syncDirectory(directory);
}

void confineDatabaseEngine() {}

bool takeEngineOpenOutOfMemory() {
    return false;
}

}  // namespace vantra::os
#endif
