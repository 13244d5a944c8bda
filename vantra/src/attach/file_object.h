// The value of a "$FILE" item: the type word VTYPE_OBJECT, the file object record in canonical
// form (ODS_FILEOBJECT), then the file name's bytes.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vantra/vattach.h"

namespace vantra::attach {

// The longest file name a record holds.
inline constexpr std::size_t kMaxFileName = 0xFFFF;

// The item value for a record and a name (the record's name length is set from the name).
std::vector<unsigned char> fileObjectValue(VFILEOBJECT record, std::string_view name);

// Reads a file attachment's value. VERR_ITEM_TYPE for a value that is not a file object (another
// type word, or an object of another type); VERR_OBJECT_BAD for a record cut short or a name that
// runs past the value's end.
VSTATUS readFileObject(std::span<const unsigned char> value, VFILEOBJECT &record,
                       std::string_view &name);

}  // namespace vantra::attach
