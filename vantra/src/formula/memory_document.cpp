/*
 * Keeps a note's items in a vector, each as a name and raw bytes with the 16-bit type word first.
 * The typed setters encode their argument into that form and go through setItem(), which drops the
 * items of that name and appends the new one at the end. Lookups hand out pointers into the stored
 * bytes instead of copies. To keep those pointers valid, removed values move to retired_, which
 * grows for as long as the document lives.
 */
#include "formula/memory_document.h"

#include "formula/item_value.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

void MemoryDocument::setText(std::string_view name, std::string_view text) {
    std::vector<uint8_t> v;
    itemvalue::encodeTexts(std::span<const std::string_view>(&text, 1), v);
    setItem(name, v.data(), v.size());
}

void MemoryDocument::setTextList(std::string_view name,
                                 const std::vector<std::string_view> &texts) {
    // A list is written as a list even with one entry, as a stored text-list item can be.
    std::vector<uint8_t> v(4 + 2 * texts.size());
    // Layout: type word, count, one length word per text, then the texts' bytes end to end. For
    // "ab" and "c" that is 8 + 3 = 11 bytes, with the lengths at offsets 4 and 6.
    itemvalue::writeU16(v.data(), itemvalue::kTextList);
    itemvalue::writeU16(v.data() + 2, static_cast<uint16_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // v.data() is fetched anew each round because the insert below can reallocate the vector.
        itemvalue::writeU16(v.data() + 4 + 2 * i, static_cast<uint16_t>(texts[i].size()));
        v.insert(v.end(), texts[i].begin(), texts[i].end());
    }
    setItem(name, v.data(), v.size());
}

void MemoryDocument::setNumber(std::string_view name, double number) {
    std::vector<uint8_t> v;
    itemvalue::encodeNumbers(std::span<const double>(&number, 1), v);
    setItem(name, v.data(), v.size());
}

void MemoryDocument::setNumberList(std::string_view name, const std::vector<double> &numbers) {
    // Six header bytes (type, count, a zero word), then 8 per number: two numbers take 22 bytes,
    // the second at offset 14.
    std::vector<uint8_t> v(6 + 8 * numbers.size());
    itemvalue::writeU16(v.data(), itemvalue::kNumberList);
    itemvalue::writeU16(v.data() + 2, static_cast<uint16_t>(numbers.size()));
    itemvalue::writeU16(v.data() + 4, 0);
    for (std::size_t i = 0; i < numbers.size(); ++i)
        itemvalue::writeDouble(v.data() + 6 + 8 * i, numbers[i]);
    setItem(name, v.data(), v.size());
}

void MemoryDocument::setTime(std::string_view name, const TIMEDATE &time) {
    std::vector<uint8_t> v;
    itemvalue::encodeTimes(std::span<const TIMEDATE>(&time, 1), v);
    setItem(name, v.data(), v.size());
}

void MemoryDocument::setTimeList(std::string_view name, const std::vector<TIMEDATE> &times) {
    // Same layout as in setNumberList(), with a time in each 8-byte slot.
    std::vector<uint8_t> v(6 + 8 * times.size());
    itemvalue::writeU16(v.data(), itemvalue::kTimeList);
    itemvalue::writeU16(v.data() + 2, static_cast<uint16_t>(times.size()));
    itemvalue::writeU16(v.data() + 4, 0);
    for (std::size_t i = 0; i < times.size(); ++i)
        itemvalue::writeTime(v.data() + 6 + 8 * i, times[i]);
    setItem(name, v.data(), v.size());
}

void MemoryDocument::appendItem(std::string_view name, std::vector<uint8_t> value) {
    items_.push_back(Item{std::string(name), std::move(value)});
}

bool MemoryDocument::findItem(std::string_view name, ItemRef &out) {
    for (const Item &item : items_) {
        if (!itemNamesEqual(item.name, name)) continue;
        // The first item of the name decides: if it is too short for a type word the search ends,
        // whereas findItems() skips it and goes on.
        if (item.value.size() < 2) return false;
        out.type = itemvalue::readU16(item.value.data());
        out.data = item.value.data() + 2;
        out.length = item.value.size() - 2;
        return true;
    }
    return false;
}

void MemoryDocument::findItems(std::string_view name, std::vector<ItemRef> &out) {
    for (const Item &item : items_) {
        if (!itemNamesEqual(item.name, name) || item.value.size() < 2) continue;
        // Adds to whatever out already holds, in item order.
        out.push_back({itemvalue::readU16(item.value.data()), item.value.data() + 2,
                       item.value.size() - 2});
    }
}

VSTATUS MemoryDocument::setItem(std::string_view name, const uint8_t *value, std::size_t length) {
    if (value == nullptr || length < 2) return VERR_BAD_PARAM;
    // value may point into the very item being replaced: its bytes move to retired_ and can still
    // be copied below.
    removeItem(name);
    items_.push_back(Item{std::string(name), std::vector<uint8_t>(value, value + length)});
    return VNOERROR;
}

// Removes every item of the name; finding none is a success too.
VSTATUS MemoryDocument::removeItem(std::string_view name) {
    for (auto it = items_.begin(); it != items_.end();) {
        if (itemNamesEqual(it->name, name)) {
            // Must precede the erase, which would otherwise free bytes that an ItemRef may still
            // point to.
            retired_.push_back(std::move(it->value));
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    return VNOERROR;
}

std::vector<uint8_t> MemoryDocument::itemValue(std::string_view name) const {
    for (const Item &item : items_)
        if (itemNamesEqual(item.name, name)) return item.value;
    return {};
}

}  // namespace vantra::formula
