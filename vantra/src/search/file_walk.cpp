/*
 * Walks a directory tree depth first and hands the entries to a visitor, whose non-zero result
 * travels back up through the recursion and stops the walk. The names of a directory are read and
 * sorted in full before the first visit, so files that appear in it later are not seen, and no
 * directory stays open while the visitor runs or the walk goes deeper. Entries that vanish in
 * between are skipped, and an unreadable directory is an error at the top level only.
 */
#include "search/file_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "vantra/vstatus.h"

namespace vantra::search {

namespace {

// Only the name is folded to lower case, so the suffix has to be passed in lower case: "A.VSF"
// matches ".vsf".
bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

// The names in a directory, sorted; false when it cannot be read.
bool readNames(const std::string &directory, std::vector<std::string> &names, int &error) {
    DIR *dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        // Saved at once, since a later library call may change errno.
        error = errno;
        return false;
    }
    errno = 0;
    while (struct dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden files
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // readdir gives no fixed order. Sorting is by byte value, so upper-case names come before
    // lower-case ones.
    std::sort(names.begin(), names.end());
    return true;
}

VSTATUS walk(const std::string &directory, bool recursive,
             const std::function<VSTATUS(const WalkEntry &)> &visit, bool top) {
    std::vector<std::string> names;
    int error = 0;
    if (!readNames(directory, names, error)) {
        if (!top) return VNOERROR;
        return error == ENOENT || error == ENOTDIR ? VERR_NOEXIST : VERR_IO;
    }
    // Keeps the root from giving paths with a double slash, such as "//tmp".
    const std::string prefix = directory == "/" ? "/" : directory + "/";
    for (const std::string &name : names) {
        WalkEntry entry;
        entry.path = prefix + name;
        entry.name = name;
        std::error_code gone;
        // Looks at the entry itself, while stat below follows the link. A linked file or directory
        // is therefore reported as what it points to, and `link` remembers to stay out of it.
        const bool link =
            std::filesystem::is_symlink(std::filesystem::symlink_status(entry.path, gone));
        if (gone) continue;  // gone meanwhile
        struct stat target {};
        if (::stat(entry.path.c_str(), &target) != 0) continue;  // a dangling link
        if (S_ISDIR(target.st_mode)) {
            entry.directory = true;
        } else if (!S_ISREG(target.st_mode)) {
            continue;  // devices, sockets, pipes
        }
        VSTATUS st = visit(entry);
        if (st != VNOERROR) return st;
        // The directory was visited before this point, so its own entry comes ahead of its
        // content.
        if (entry.directory && recursive && !link) {
            if ((st = walk(entry.path, true, visit, false)) != VNOERROR) return st;
        }
    }
    return VNOERROR;
}

}  // namespace

VSTATUS walkDirectory(const std::string &directory, bool recursive,
                      const std::function<VSTATUS(const WalkEntry &)> &visit) {
    return walk(directory, recursive, visit, true);
}

bool hasDatabaseExtension(std::string_view name) {
    return endsWithNoCase(name, ".vsf");
}

bool hasTemplateExtension(std::string_view name) {
    return endsWithNoCase(name, ".vtf");
}

}  // namespace vantra::search
