#include "runtime/confined_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vantra {

namespace {

bool within(const std::string &path, const std::string &root) {
    if (path == root || root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// The path with every link followed; `failed` says why when it cannot be resolved.
bool realPath(const std::string &path, std::string &real, std::error_code &failed) {
    const std::filesystem::path resolved = std::filesystem::canonical(path, failed);
    if (failed) return false;
    real = resolved.string();
    return true;
}

bool missing(const std::error_code &failed) {
    return failed == std::errc::no_such_file_or_directory || failed == std::errc::not_a_directory;
}

}  // namespace

bool staysBelow(const std::string &path, const std::string &root) {
    if (!within(path, root)) return false;
    std::string realRoot;
    std::error_code failed;
    if (!realPath(root, realRoot, failed)) return failed == std::errc::no_such_file_or_directory;
    std::string candidate = path;
    for (bool last = true;; last = false) {
        std::string real;
        if (realPath(candidate, real, failed)) return within(real, realRoot);
        if (!missing(failed)) return false;
        std::error_code absent;
        if (last && std::filesystem::exists(std::filesystem::symlink_status(candidate, absent)))
            return false;  // a link to nothing
        if (candidate == root) return true;
        const std::size_t slash = candidate.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        candidate.resize(slash);
    }
}

}  // namespace vantra
