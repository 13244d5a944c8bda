// Reading and writing the small files of identities (ID files, certificate files, password files,
// the certification log).
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::identity {

// An absolute path as given; a relative one taken from the data directory. Empty when the path
// is relative and the platform has no data directory, or it leaves the data directory by ".."
// or through a symbolic link (such a file counts as missing).
std::string resolveIdPath(std::string_view path);

// Reads a whole file of at most `maximum` bytes. VERR_NOEXIST when missing, VERR_IO when it
// cannot be read or is not a regular file, `tooBig` when it is larger.
VSTATUS readSmallFile(const std::string &path, size_t maximum, VSTATUS tooBig,
                      std::vector<unsigned char> &out);

// Writes `bytes` as `path` with `mode`: into a temporary file beside it (created exclusively,
// synced), which then takes the name: over an existing file when `overwrite`, else only when the
// name is free (VERR_EXISTS otherwise, the old file untouched). A crash leaves the old file or
// the new one, never a part. VERR_IO when writing fails (nothing is left behind). The change is
// announced (change_count.h): it may be the ID in use.
VSTATUS writeFileAtomically(const std::string &path, std::span<const unsigned char> bytes,
                            mode_t mode, bool overwrite);

// Appends one line to a text file (created with mode 0600 when missing).
VSTATUS appendLine(const std::string &path, std::string_view line);

}  // namespace vantra::identity
