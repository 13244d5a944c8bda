/*
 * Joins, tidies and splits paths purely as text, without looking at the disk, so links are not
 * followed and ".." is kept. The functions share one notion of a path's root, which tidying and
 * splitting must never cut into. Tidied paths use '/' on every system, and separate conversions
 * change to and from the system's own form.
 */
#include "runtime/path_text.h"

namespace vantra {

namespace {

#if defined(_WIN32)
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool isSeparator(char c) {
    return kSeparators.find(c) != std::string_view::npos;
}

// The length of the root of an absolute path: "/" on UNIX; on Windows also "\", "C:/" and "C:\".
std::size_t rootLength(std::string_view path) {
    if (!path.empty() && isSeparator(path.front())) return 1;
#if defined(_WIN32)
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // "C:/x" has a root of 3 characters, a bare "C:" one of 2.
    if (drive) return path.size() >= 3 && isSeparator(path[2]) ? 3 : 2;
#endif
    return 0;
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
    return rootLength(path) != 0;
}

std::string joinPath(std::string_view base, std::string_view path) {
    // An absolute path replaces the base altogether.
    if (isAbsolutePath(path)) return std::string(path);
    std::string joined(base);
    if (joined.empty() || !isSeparator(joined.back())) joined += '/';
    joined.append(path);
    return joined;
}

std::string tidyPath(std::string_view path) {
    const std::size_t root = rootLength(path);
    std::string out(path.substr(0, root));
    for (char &c : out)
        if (isSeparator(c)) c = '/';  // "C:\\" is written "C:/", as '/' stands between the parts
    std::size_t pos = root;
    // A path "/a//./b/" yields the parts "a", "", ".", "b" and "", of which "a" and "b" are kept,
    // giving "/a/b". After the last part pos is one past the size, which ends the loop.
    while (pos <= path.size()) {
        std::size_t slash = path.find_first_of(kSeparators, pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".") {
            // The first part follows the root directly, since a root such as "/" already ends in a
            // separator.
            if (out.size() > root) out += '/';
            out.append(part);
        }
        pos = slash + 1;
    }
    if (out.empty()) out = ".";
    return out;
}

std::string nativePath(std::string_view path) {
    std::string out(path);
#if defined(_WIN32)
    for (char &c : out)
        if (c == '/') c = '\\';
#endif
    return out;
}

std::string platformPath(std::string_view path) {
    std::string out(path);
#if defined(_WIN32)
    for (char &c : out)
        if (c == '\\') c = '/';
#endif
    return out;
}

std::string directoryOf(std::string_view path) {
    std::size_t slash = path.find_last_of(kSeparators);
    if (slash == std::string_view::npos) return ".";
    const std::size_t root = rootLength(path);
    // The last separator belongs to the root here, so it is kept: "/x" gives "/", whereas "/a/b"
    // gives "/a".
    if (slash < root) return std::string(path.substr(0, root));
    return std::string(path.substr(0, slash));
}

}  // namespace vantra
