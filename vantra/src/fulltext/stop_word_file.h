// Stop-word files: plain text (UTF-8 or ASCII) of at most 1 MiB; every word in it (runs of
// letters and digits) is a stop word, a line starting with '#' is a comment. A relative name is
// taken in the data directory and may not climb out of it.
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra::fulltext {

inline constexpr std::size_t kMaxStopWordFile = 1 << 20;

// The stop words of the file, lower case, sorted, one per line. VERR_NOEXIST for a missing file,
// VERR_IO when it cannot be read, VERR_FT_STOP_WORDS for a file too large or holding NUL bytes.
VSTATUS loadStopWordFile(const char *name, std::string &lines);

}  // namespace vantra::fulltext
