// Keeping a path inside a directory once symbolic links are followed. A relative name taken in
// the data directory (a database, a stop-word file, an ID file named by a setting) must not leave
// it through a link: "reports" -> /elsewhere inside the data directory would otherwise give
// access to files the data directory rule keeps out.
#pragma once

#include <string>

namespace vantra {

// True when `path` (absolute, already free of "." and "..") lies in or below `root` with every
// symbolic link followed: the path itself when it exists, else its nearest existing ancestor (a
// file about to be made). A path whose last part is a link leading nowhere is refused, as is
// one whose links cannot be followed. A root that does not exist yet holds no links: true when
// the path lies below it as written.
bool staysBelow(const std::string &path, const std::string &root);

}  // namespace vantra
