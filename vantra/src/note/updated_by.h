// "$UpdatedBy": the text list of the canonical names of a note's savers, oldest first, the last
// entry the latest saver. The platform keeps it on every save.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantra::note {

inline constexpr std::string_view kUpdatedBy = "$UpdatedBy";

// Where the saver's name comes from. The identity engine sets the canonical name of the ID in
// use here; until then the settings variable "ServerName", else "KeyFileOwner", names the saver
// (canonicalised), and without either no name is recorded.
using UpdaterNameSource = std::string (*)();
void setUpdaterNameSource(UpdaterNameSource source);

// The source in use (so a caller that replaces it for a while can put it back).
UpdaterNameSource updaterNameSource();

// The canonical name of whoever saves notes now; empty when unknown.
std::string updaterName();

// The most bytes the list's entries take (count and lengths included); the oldest entries give
// way beyond it.
inline constexpr std::size_t kMaxUpdatedByBytes = 15000;

// The new "$UpdatedBy" value (type word first) after a save by `name`, from the old value (empty
// span when the note has none): the name is appended unless it is the last entry already (names
// compared without regard to case), so the list tells who saved the note in turn.
std::vector<unsigned char> updatedByValue(std::span<const unsigned char> old,
                                          std::string_view name);

}  // namespace vantra::note
