#include "runtime/confined_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vantra {

namespace {

// Windows file names are compared without regard to case, and canonical paths there may spell a
// name in another case than the setting that names the data directory.
bool sameText(std::string_view a, std::string_view b) {
#if defined(_WIN32)
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
#else
    return a == b;
#endif
}

// Windows takes '\\' and '/' alike between the parts of a path; they are compared as '/'.
std::string oneForm(std::string path) {
#if defined(_WIN32)
    for (char &c : path)
        if (c == '\\') c = '/';
#endif
    return path;
}

bool within(const std::string &path, const std::string &root) {
    if (sameText(path, root) || root == "/") return true;
    return path.size() > root.size() &&
           sameText(std::string_view(path).substr(0, root.size()), root) &&
           (path[root.size()] == '/' || root.back() == '/');
}

// The path with every link followed; `failed` says why when it cannot be resolved.
bool realPath(const std::string &path, std::string &real, std::error_code &failed) {
    const std::filesystem::path resolved = std::filesystem::canonical(path, failed);
    if (failed) return false;
    real = resolved.generic_string();  // '/' between the parts on every system, as tidyPath gives
    return true;
}

bool missing(const std::error_code &failed) {
    return failed == std::errc::no_such_file_or_directory || failed == std::errc::not_a_directory;
}

}  // namespace

bool staysBelow(const std::string &givenPath, const std::string &givenRoot) {
    const std::string path = oneForm(givenPath), root = oneForm(givenRoot);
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
