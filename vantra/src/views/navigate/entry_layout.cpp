/*
 * Turns one view entry into the bytes its read mask asks for and appends them to the caller's
 * buffer, behind what is already there. The fixed-width parts are first gathered in a small block
 * on the stack, which then goes out in one append, or in one resize together with the summary
 * value table. That table is sized in a first pass over the values and filled in a second, unless
 * the stored list can be copied as it is. Nothing is kept between calls.
 */
#include "views/navigate/entry_layout.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "formula/summary_buffer.h"
#include "vantra/vnote.h"

namespace vantra::views::navigate {

namespace {

// The parts of an entry before its values, gathered on the stack and appended to the buffer in
// one go (at most 42 bytes of numbers and 132 of position).
class FixedParts {
  public:
    // T alone decides the width written. Callers spell it out because an expression such as `row
    // != nullptr ? row->indent : 0` is an int and would otherwise take too many bytes.
    template <typename T>
    void put(T value) {
        std::memcpy(bytes_ + size_, &value, sizeof(T));
        size_ += sizeof(T);
    }
    void putBytes(const void *data, std::size_t size) {
        std::memcpy(bytes_ + size_, data, size);
        size_ += size;
    }
    void appendTo(std::vector<uint8_t> &out) const {
        out.insert(out.end(), bytes_, bytes_ + size_);
    }
    std::size_t size() const { return size_; }
    const uint8_t *data() const { return bytes_; }

  private:
    // The largest entry uses 42 + 132 = 174 of these bytes. Neither put nor putBytes checks the
    // room left, so a new fixed part has to fit in the remaining 18 or the array must grow with
    // it.
    uint8_t bytes_[192];
    std::size_t size_ = 0;
};

void appendPosition(const VCOLLECTIONPOSITION &position, FixedParts &out) {
    out.put<uint16_t>(position.level);
    out.put<uint8_t>(position.minLevel);
    out.put<uint8_t>(position.maxLevel);
    // Level 0 still writes one tumbler. The second condition keeps the read inside the tumbler
    // array.
    for (unsigned k = 0; k <= position.level && k < VCOLLECTION_MAX_LEVELS; ++k)
        out.put<uint32_t>(position.tumbler[k]);
}

void appendSummaryBuffer(ValueViews values, const std::vector<std::string> *valueNames,
                         std::vector<uint8_t> &out) {
    formula::SummaryWriter writer;
    // The index counts skipped values too, so a name stays with its column: when value 0 is empty,
    // value 1 is still "$0002" and not "$0001".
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
    // A name that is missing or empty falls through to the numbered form.
    if (valueNames != nullptr && index < valueNames->size() && !(*valueNames)[index].empty())
        return (*valueNames)[index];
    char name[16];
    // The mask holds the number to four digits: index 1 gives "$0002", and index 0xFFFF wraps to
    // "$0000".
    std::snprintf(name, sizeof name, "$%04X", static_cast<unsigned>((index + 1) & 0xFFFF));
    return name;
}

void appendStatistics(uint32_t topLevelEntries, std::vector<uint8_t> &out) {
    FixedParts parts;
    parts.put<uint32_t>(topLevelEntries);
    parts.put<uint32_t>(0);
    parts.appendTo(out);
}

bool needsDocument(uint32_t mask) {
    // The other parts come from the entry, its row or its position, so a mask without these three
    // bits needs no document read.
    return (mask & (VREAD_UNID | VREAD_SUMMARY_VALUES | VREAD_SUMMARY)) != 0;
}

namespace {

// Appends `parts` and the summary value table of `values` behind them, both written in place.
void appendWithValueTable(const FixedParts &parts, ValueViews values,
                          std::span<const unsigned char> packed, std::vector<uint8_t> &out) {
    // With 0x3FFF values the head and lengths take 4 + 2 x 16383 = 32770 bytes, which still fits
    // the u16 total.
    const std::size_t count = std::min<std::size_t>(values.size(), 0x3FFF);
    // A value that would take the table past 65535 bytes is left empty.
    auto fits = [](std::size_t total, std::size_t length) { return total + length <= 0xFFFF; };
    std::size_t total = 4 + 2 * count;
    std::size_t whole = total;  // every value kept
    for (std::size_t i = 0; i < count; ++i) {
        whole += values[i].size();
        // A value left out does not end the table: at 60000 bytes one of 6000 is dropped, but a
        // following one of 5000 is kept, for 65000.
        if (fits(total, values[i].size())) total += values[i].size();
    }
    const std::size_t header = out.size() + parts.size();
    // The resize may move the buffer, so pointers into it are taken only afterwards, and `values`
    // and `packed` must not point into `out`.
    out.resize(header + total);
    std::memcpy(out.data() + header - parts.size(), parts.data(), parts.size());
    uint8_t *at = out.data() + header;
    const uint16_t sizes[2] = {static_cast<uint16_t>(total), static_cast<uint16_t>(count)};
    // A stored list that keeps every value, and nothing more, is the table behind its length (its
    // numbers are little-endian, as this host's: the buffer is in host order).
    if (count == values.size() && whole == total && packed.size() + 2 == total &&
        std::endian::native == std::endian::little) {
        // Only the total is written here, since the packed list already begins with the count: 23
        // packed bytes make a table of 25.
        std::memcpy(at, sizes, 2);
        std::memcpy(at + 2, packed.data(), packed.size());
        return;
    }
    std::memcpy(at, sizes, 4);
    uint8_t *data = at + 4 + 2 * count;
    std::size_t written = 4 + 2 * count;
    // This pass must make the same choices as the sizing pass, from the same starting size, or it
    // would write a different number of bytes than the resize made room for.
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t length = 0;
        if (fits(written, values[i].size())) {
            length = static_cast<uint16_t>(values[i].size());
            // An empty value may have a null data pointer, which memcpy must not be given even for
            // zero bytes.
            if (length != 0) std::memcpy(data, values[i].data(), length);
            data += length;
            written += length;
        }
        std::memcpy(at + 4 + 2 * i, &length, 2);
    }
}

}  // namespace

void appendValueTable(ValueViews values, std::vector<uint8_t> &out,
                      std::span<const unsigned char> packed) {
    appendWithValueTable(FixedParts(), values, packed, out);
}

void appendEntry(const EntryHead &entry, const VCOLLECTIONPOSITION *position, const Row *row,
                 const EntryValues &values, uint32_t mask,
                 const std::vector<std::string> *valueNames, std::vector<uint8_t> &out) {
    // The order of the lines below is the layout readers rely on; a part moved here moves in every
    // buffer.
    FixedParts parts;
    if (mask & VREAD_NOTEID) parts.put<uint32_t>(entry.noteId);
    if (mask & VREAD_UNID) {
        const UNID unid = row != nullptr ? values.unid : UNID{};
        parts.putBytes(&unid, sizeof(UNID));
    }
    if (mask & VREAD_NOTECLASS) parts.put<uint16_t>(row != nullptr ? row->noteClass : 0);
    if (mask & VREAD_SIBLINGS) parts.put<uint32_t>(row != nullptr ? row->siblingCount : 0);
    if (mask & VREAD_CHILDREN) parts.put<uint32_t>(row != nullptr ? row->childCount : 0);
    if (mask & VREAD_DESCENDANTS) parts.put<uint32_t>(row != nullptr ? row->descendantCount : 0);
    if (mask & VREAD_ANY_UNREAD) parts.put<uint16_t>(0);
    if (mask & VREAD_INDENT) parts.put<uint16_t>(row != nullptr ? row->indent : 0);
    if (mask & VREAD_SCORE) parts.put<uint16_t>(entry.score);
    if (mask & VREAD_UNREAD) parts.put<uint16_t>(0);
    // The pointer is used unchecked, so a mask with this bit needs a position.
    if (mask & VREAD_POSITION) appendPosition(*position, parts);
    // Without a row the value table is still written, as its head alone: total 4, count 0.
    const ValueViews shown = row != nullptr ? values.values : ValueViews();
    if (mask & VREAD_SUMMARY_VALUES)
        appendWithValueTable(parts, shown,
                             row != nullptr ? values.packed : std::span<const unsigned char>(),
                             out);
    else
        parts.appendTo(out);
    if (mask & VREAD_SUMMARY) appendSummaryBuffer(shown, valueNames, out);
}

}  // namespace vantra::views::navigate
