// Gives a test's file the rights a UNIX mode names, on either system, for code that must tell a
// private file from one others may read.
#pragma once

#include <string>

namespace archivon_test {

// UNIX: the permission bits `mode` (chmod). Windows, whose C library keeps no such bits: an access
// list of its own, not inherited, that lets the process's user read and write when the owner's
// bits allow it, and everyone read or write when the group's or others' bits allow it. True when
// the rights were set.
bool setFileAccess(const std::string &path, unsigned mode);

}  // namespace archivon_test
