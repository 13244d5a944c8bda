// Walking the files below a directory, as the file search and replication see them: entries in
// name order, hidden names (starting with '.', such as databases being built) passed over,
// subdirectories walked right after their own entry, symbolic links to directories listed but
// never walked into (no loops, no leaving the tree through a link).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::search {

struct WalkEntry {
    std::string path;  // absolute
    std::string name;  // the last component
    bool directory = false;
};

// Calls `visit` for every entry below `directory`; with `recursive` also for the entries of its
// subdirectories (a subdirectory that cannot be read is passed over). A non-zero result of
// `visit` ends the walk and is returned. VERR_NOEXIST when `directory` is gone, VERR_IO when it
// cannot be read.
VSTATUS walkDirectory(const std::string &directory, bool recursive,
                      const std::function<VSTATUS(const WalkEntry &)> &visit);

// True for a name ending in ".vsf" or ".vtf" (without regard to ASCII case).
bool hasDatabaseExtension(std::string_view name);
bool hasTemplateExtension(std::string_view name);

}  // namespace vantra::search
