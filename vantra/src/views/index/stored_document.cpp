/*
 * Serves a formula's item reads from a list of views, and its writes by swapping views in that
 * list for ones onto bytes kept here.
 */
#include "views/index/stored_document.h"

#include <algorithm>

#include "vantra/vstatus.h"

namespace vantra::views {

bool StoredDocument::findItem(std::string_view name, formula::ItemRef &out) {
    for (const store::StoredItem &item : items_) {
        // A value too short for its type word is passed over, so a later duplicate can match.
        if (item.value.size() < 2 || !formula::itemNamesEqual(item.name, name)) continue;
        // Low byte first: bytes 01 05 give 0x0501.
        out.type = static_cast<uint16_t>(item.value[0] | (item.value[1] << 8));
        out.data = item.value.data() + 2;
        out.length = item.value.size() - 2;
        return true;
    }
    return false;
}

VSTATUS StoredDocument::setItem(std::string_view name, const uint8_t *value, std::size_t length) {
    if (length < 2) return VERR_BAD_PARAM;
    // Drops only views, so a `value` pointing into an earlier assignment can still be copied
    // below.
    removeItem(name);
    auto &bytes = written_.emplace_back(value, value + length);
    // The name must outlive the item too: keep it after the value's bytes.
    auto &nameCopy = written_.emplace_back(name.begin(), name.end());
    items_.push_back(store::StoredItem{
        0, std::string_view(reinterpret_cast<const char *>(nameCopy.data()), nameCopy.size()),
        std::span<const unsigned char>(bytes)});
    return VNOERROR;
}

VSTATUS StoredDocument::removeItem(std::string_view name) {
    // Erases duplicates too, or findItem would return an old one before the appended item.
    std::erase_if(items_, [&](const store::StoredItem &item) {
        return formula::itemNamesEqual(item.name, name);
    });
    return VNOERROR;
}

}  // namespace vantra::views
