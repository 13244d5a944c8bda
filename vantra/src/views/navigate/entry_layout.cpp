#include "views/navigate/entry_layout.h"

#include <cstdio>
#include <cstring>

#include "formula/summary_buffer.h"
#include "vantra/vnote.h"

namespace vantra::views::navigate {

namespace {

// Grows `out` by `size` bytes and gives where they start.
uint8_t *grow(std::vector<uint8_t> &out, std::size_t size) {
    const std::size_t at = out.size();
    out.resize(at + size);
    return out.data() + at;
}

template <typename T>
void put(std::vector<uint8_t> &out, T value) {
    std::memcpy(grow(out, sizeof(T)), &value, sizeof(T));
}

void appendPosition(const VCOLLECTIONPOSITION &position, std::vector<uint8_t> &out) {
    put<uint16_t>(out, position.level);
    put<uint8_t>(out, position.minLevel);
    put<uint8_t>(out, position.maxLevel);
    for (unsigned k = 0; k <= position.level && k < VCOLLECTION_MAX_LEVELS; ++k)
        put<uint32_t>(out, position.tumbler[k]);
}

void appendSummaryBuffer(ValueViews values, const std::vector<std::string> *valueNames,
                         std::vector<uint8_t> &out) {
    formula::SummaryWriter writer;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::span<const unsigned char> value = values[i];
        if (value.size() <= 2) continue;  // a bare type word is no value
        writer.add(valueName(valueNames, i), VITEM_SUMMARY, value.data(),
                   static_cast<uint32_t>(value.size()));
    }
    const auto *bytes = static_cast<const uint8_t *>(writer.data());
    out.insert(out.end(), bytes, bytes + writer.size());
}

}  // namespace

std::string valueName(const std::vector<std::string> *valueNames, std::size_t index) {
    if (valueNames != nullptr && index < valueNames->size() && !(*valueNames)[index].empty())
        return (*valueNames)[index];
    char name[16];
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>((index + 1) & 0xFFFF));
    return name;
}

void appendStatistics(uint32_t topLevelEntries, std::vector<uint8_t> &out) {
    put<uint32_t>(out, topLevelEntries);
    put<uint32_t>(out, 0);
}

bool needsDocument(uint32_t mask) {
    return (mask & (VREAD_UNID | VREAD_SUMMARY_VALUES | VREAD_SUMMARY)) != 0;
}

void appendValueTable(ValueViews values, std::vector<uint8_t> &out) {
    const std::size_t count = std::min<std::size_t>(values.size(), 0x3FFF);
    // The header and the lengths are written in place once the values that fit are known.
    const std::size_t header = out.size();
    grow(out, 4 + 2 * count);
    std::size_t total = 4 + 2 * count;
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        if (total + values[i].size() <= 0xFFFF) {  // else left empty: the table must fit u16
            length = static_cast<uint16_t>(values[i].size());
            total += length;
            if (length != 0) std::memcpy(grow(out, length), values[i].data(), length);
        }
        std::memcpy(out.data() + header + 4 + 2 * i, &length, 2);
    }
    const uint16_t sizes[2] = {static_cast<uint16_t>(total), static_cast<uint16_t>(count)};
    std::memcpy(out.data() + header, sizes, 4);
}

void appendEntry(const EntryRef &entry, const Row *row, const EntryValues &values, uint32_t mask,
                 const std::vector<std::string> *valueNames, std::vector<uint8_t> &out) {
    if (mask & VREAD_NOTEID) put<uint32_t>(out, entry.noteId);
    if (mask & VREAD_UNID) {
        const UNID unid = row != nullptr ? values.unid : UNID{};
        unsigned char bytes[sizeof(UNID)];
        std::memcpy(bytes, &unid, sizeof(UNID));
        out.insert(out.end(), bytes, bytes + sizeof(UNID));
    }
    if (mask & VREAD_NOTECLASS) put<uint16_t>(out, row != nullptr ? row->noteClass : 0);
    if (mask & VREAD_SIBLINGS) put<uint32_t>(out, row != nullptr ? row->siblingCount : 0);
    if (mask & VREAD_CHILDREN) put<uint32_t>(out, row != nullptr ? row->childCount : 0);
    if (mask & VREAD_DESCENDANTS) put<uint32_t>(out, row != nullptr ? row->descendantCount : 0);
    if (mask & VREAD_ANY_UNREAD) put<uint16_t>(out, 0);
    if (mask & VREAD_INDENT) put<uint16_t>(out, row != nullptr ? row->indent : 0);
    if (mask & VREAD_SCORE) put<uint16_t>(out, entry.score);
    if (mask & VREAD_UNREAD) put<uint16_t>(out, 0);
    if (mask & VREAD_POSITION) appendPosition(entry.position, out);
    const ValueViews shown = row != nullptr ? values.values : ValueViews();
    if (mask & VREAD_SUMMARY_VALUES) appendValueTable(shown, out);
    if (mask & VREAD_SUMMARY) appendSummaryBuffer(shown, valueNames, out);
}

}  // namespace vantra::views::navigate
