/*
 * Finds object references in item values and stored item tables, and patches their ids in place.
 * The offsets objectRefsOfTable reports let syncNoteObjects renumber an item without rebuilding
 * the table.
 */
#include "objects/object_ref.h"

#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::objects {

std::optional<ObjectRef> objectRefOf(std::span<const unsigned char> value) {
    if (value.size() < kRefValueLength) return std::nullopt;
    const unsigned char *p = value.data();
    if ((p[0] | (p[1] << 8)) != VTYPE_OBJECT) return std::nullopt;
    ObjectRef ref;
    ref.objectType = static_cast<uint16_t>(p[2] | (p[3] << 8));
    // Each byte is widened first: shifted as an int, a top byte of 0x80 or more would reach the
    // sign bit.
    ref.id =
        uint32_t{p[4]} | (uint32_t{p[5]} << 8) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 24);
    if (ref.id == 0) return std::nullopt;
    return ref;
}

void setRefId(unsigned char *value, uint32_t id) {
    for (int i = 0; i < 4; ++i) value[kRefIdOffset + i] = static_cast<unsigned char>(id >> (8 * i));
}

VSTATUS objectRefsOfTable(std::span<const unsigned char> table, std::vector<TableRef> &refs) {
    refs.clear();
    std::vector<store::StoredItem> items;
    VSTATUS st = store::readItemTable(table, items);
    if (st != VNOERROR) return st;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::optional<ObjectRef> ref = objectRefOf(items[i].value);
        if (!ref) continue;
        // The value is a view into the table, so one starting at byte 20 gives an idOffset of 24.
        std::size_t valueAt = static_cast<std::size_t>(items[i].value.data() - table.data());
        refs.push_back({i, valueAt + kRefIdOffset, *ref});
    }
    return VNOERROR;
}

}  // namespace vantra::objects
