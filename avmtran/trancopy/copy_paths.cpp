// Checking and building the paths of a file copy.
#include "trancopy/copy_paths.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "avutil/text_utils.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Both characters count on every platform, so a name such as "sub\in.vsf" is treated as having a
// directory part even where a backslash is an ordinary file name character.
bool isCopySeparator(char c) {
    return c == '/' || c == '\\';
}

// Links are followed in the leading part of the path that exists; the rest is only normalised as
// text, so a destination not yet created still resolves. An error gives "", which LiesBelow and
// SameFile both answer with false.
std::string resolvedCopyPath(const std::string &path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return {};
    return resolved.lexically_normal().string();
}

// Creates `path` only when nothing is there; false otherwise.
bool createCopyFileExclusive(const std::string &path) {
#if defined(_WIN32)
    int fd = -1;
    if (_sopen_s(&fd, path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO,
                 _S_IREAD | _S_IWRITE) != 0) {
        return false;
    }
    _close(fd);
#else
    // O_EXCL makes the existence check and the creation one step, so two callers cannot both
    // obtain the same name.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
#endif
    return true;
}

}  // namespace

bool IsPlainFileName(const std::string &name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (isCopySeparator(c) || c == ':') return false;
    }
    return true;
}

bool IsRelativeDataPath(const std::string &path) {
    if (path.empty() || isCopySeparator(path.front()) || isCopySeparator(path.back())) {
        return false;
    }
    if (path.find(':') != std::string::npos) return false;
    std::string component;
    // Runs one step past the end so that the last component is checked like the others: "sub/.."
    // fails at i == 6, where no separator follows.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isCopySeparator(path[i])) {
            if (component.empty() || component == "." || component == "..") return false;
            component.clear();
        } else {
            component += path[i];
        }
    }
    return true;
}

std::string JoinDataPath(const std::string &directory, const std::string &relative) {
    std::string joined = directory;
    if (joined.empty() || !isCopySeparator(joined.back())) joined += kCopyPathSeparator;
    for (char c : relative) joined += isCopySeparator(c) ? kCopyPathSeparator : c;
    return joined;
}

bool LiesBelow(const std::string &directory, const std::string &path) {
    const std::string base = resolvedCopyPath(directory);
    const std::string resolved = resolvedCopyPath(path);
    if (base.empty() || resolved.empty()) return false;
    const std::filesystem::path basePath(base);
    // Compared by component, not as a string prefix: for base "/data", "/data2/x" gives
    // "../data2/x" and is refused, while "/data/sub/x" gives "sub/x". An empty result means no
    // relative path exists, and "." is the directory itself.
    const std::filesystem::path relative = std::filesystem::path(resolved).lexically_relative(basePath);
    if (relative.empty() || relative == ".") return false;
    return *relative.begin() != "..";
}

bool SameFile(const std::string &a, const std::string &b) {
    const std::string first = resolvedCopyPath(a);
    const std::string second = resolvedCopyPath(b);
    if (first.empty() || second.empty()) return false;
#if defined(_WIN32)
    return StringCompareNoCase(first.c_str(), second.c_str()) == 0;
#else
    return first == second;
#endif
}

std::string FreshDataPath(const std::string &directory, const char *suffix, bool reserve) {
    static std::random_device source;
    static const char digits[] = "0123456789abcdef";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = "avmcopy-";
        for (int i = 0; i < 4; ++i) {
            // Each draw supplies four hex digits from its low 16 bits, so the name carries 16
            // random digits.
            const unsigned value = source();
            for (int j = 0; j < 4; ++j) name += digits[(value >> (4 * j)) & 0xF];
        }
        name += suffix;
        const std::string path = JoinDataPath(directory, name);
        if (reserve) {
            if (createCopyFileExclusive(path)) return path;
            continue;
        }
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as taken. Without
        // `reserve` the name is only found free, not held, until the caller creates the file.
        if (std::filesystem::symlink_status(path, error).type() ==
            std::filesystem::file_type::not_found) {
            return path;
        }
    }
    return {};
}
