// Formula values to and from item values (item_value.h).
#pragma once

#include <cstdint>
#include <vector>

#include "formula/context.h"
#include "formula/document.h"
#include "formula/value.h"

namespace vantra::formula {

// The value of an item as a formula sees it. Texts and text lists are read in place (the item's
// bytes must outlive the evaluation); an empty text list reads as "". Types 0x07xx (user data)
// read as text; every other type (rich text, objects, ...) and a malformed value read as "".
Value valueOfItem(Context &ctx, const ItemRef &item);

// The canonical item value (type word first) of a value: one element as the plain type, other
// counts as a list. False for an error value or a value too large for an item.
bool encodeValue(const Value &v, std::vector<uint8_t> &out);

}  // namespace vantra::formula
