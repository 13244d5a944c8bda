// Reading a file to attach: its bytes and its times.
#pragma once

#include <cstdint>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::attach {

struct SourceFile {
    std::vector<unsigned char> data;
    TIMEDATE created{};  // the birth time where the file system keeps one, else the modified time
    TIMEDATE modified{};
};

// Reads the regular file at `path` (symbolic links followed: the path is the caller's).
// VERR_NOEXIST when it is missing, VERR_ATTACH_NOT_FILE when it is not a regular file,
// VERR_OBJECT_TOO_BIG when it holds more than `limit` bytes, VERR_IO when it cannot be read.
VSTATUS readSourceFile(const char *path, uint64_t limit, SourceFile &file);

}  // namespace vantra::attach
