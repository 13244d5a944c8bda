// Text lists to and from C++ strings, for units of the platform layer that hand lists out in
// memory handles or read them back. Entries are bytes (std::string may hold NULs).
#pragma once

#include <string>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra {

// The list's bytes in the text-list layout (host order), behind a VLIST_PREFIX_TYPE word when
// `prefix` is set. VERR_LIST_TOO_BIG when they would exceed VLIST_MAX_SIZE (`bytes` untouched).
VSTATUS encodeList(const std::vector<std::string> &entries, bool prefix, std::string &bytes);

// A new memory handle holding the list; the caller frees it.
VSTATUS listFromStrings(const std::vector<std::string> &entries, bool prefix, VHANDLE *handle);

// The entries of the list in the `size` bytes at `block`; VERR_LIST_BAD when the list does not
// fit in them (`entries` untouched).
VSTATUS listToStrings(const void *block, std::size_t size, bool prefix,
                      std::vector<std::string> &entries);

// The entries of the list in a memory handle (which stays the caller's).
VSTATUS listHandleToStrings(VHANDLE handle, bool prefix, std::vector<std::string> &entries);

}  // namespace vantra
