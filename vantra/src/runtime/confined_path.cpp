#include "runtime/confined_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vantra {

namespace {

bool within(const std::string &path, const std::string &root) {
    if (path == root || root == "/") return true;
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           path[root.size()] == '/';
}

// The path with every link followed, or nothing when it cannot be resolved.
bool realPath(const std::string &path, std::string &real) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return false;
    real = buffer;
    return true;
}

}  // namespace

bool staysBelow(const std::string &path, const std::string &root) {
    if (!within(path, root)) return false;
    std::string realRoot;
    if (!realPath(root, realRoot)) return errno == ENOENT;
    std::string candidate = path;
    for (bool last = true;; last = false) {
        std::string real;
        if (realPath(candidate, real)) return within(real, realRoot);
        if (errno != ENOENT && errno != ENOTDIR) return false;
        struct stat info {};
        if (last && ::lstat(candidate.c_str(), &info) == 0) return false;  // a link to nothing
        if (candidate == root) return true;
        const std::size_t slash = candidate.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        candidate.resize(slash);
    }
}

}  // namespace vantra
