// References from item values to objects. An object item's value is the type word VTYPE_OBJECT
// followed by an object descriptor (u16 object type, u32 object id, canonical); a file object
// record starts with one too. An id of 0 refers to nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::objects {

struct ObjectRef {
    uint16_t objectType = 0;
    uint32_t id = 0;
};

// Where the object id sits in an object item's value (after the type word and the object type).
inline constexpr std::size_t kRefIdOffset = 4;
// The shortest object item value: type word and descriptor.
inline constexpr std::size_t kRefValueLength = 8;

// The object a value (type word first) refers to; nothing for values of other types, too short,
// or with object id 0.
std::optional<ObjectRef> objectRefOf(std::span<const unsigned char> value);

// Writes a new object id into an object item's value.
void setRefId(unsigned char *value, uint32_t id);

// An object reference in a stored item table.
struct TableRef {
    std::size_t item = 0;      // the item's position in the table
    std::size_t idOffset = 0;  // where its object id sits in the table
    ObjectRef ref;
};

// The object references of an item table, in item order. VERR_DB_DAMAGED for a malformed table.
VSTATUS objectRefsOfTable(std::span<const unsigned char> table, std::vector<TableRef> &refs);

}  // namespace vantra::objects
