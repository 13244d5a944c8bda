/*
 * Encodes a note's items into one blob and reads such a blob back, byte by byte, so that neither
 * host byte order nor alignment matters. ItemTableWriter appends items and fills in their count
 * last. On the way back itemTableHeader bounds the count and nextStoredItem moves a shared offset
 * past one item per call. Names and values read back are views into the caller's table and last
 * only as long as its bytes.
 */
#include "store/item_table.h"

#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

constexpr uint16_t kMagic = 0x4956;
constexpr uint16_t kFormat = 1;
constexpr std::size_t kHeaderSize = detail::kItemTableHeaderSize;
constexpr std::size_t kItemHeaderSize = 8;

void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putU32(std::vector<unsigned char> &out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

uint16_t getU16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t getU32(const unsigned char *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

std::size_t itemTableSize(std::size_t count, std::size_t nameBytes, std::size_t valueBytes) {
    return kHeaderSize + count * kItemHeaderSize + nameBytes + valueBytes;
}

ItemTableWriter::ItemTableWriter(std::size_t expectedBytes) {
    bytes_.reserve(expectedBytes);
    putU16(bytes_, kMagic);
    putU16(bytes_, kFormat);
    putU32(bytes_, 0);  // the count, filled in by finish()
}

// The name's size must fit 16 bits and the value's 32, as the casts keep only the low bits.
void ItemTableWriter::add(uint16_t flags, std::string_view name,
                          std::span<const unsigned char> value) {
    putU16(bytes_, flags);
    putU16(bytes_, static_cast<uint16_t>(name.size()));
    putU32(bytes_, static_cast<uint32_t>(value.size()));
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    ++count_;
}

// Overwrites the zero at bytes 4 to 7 with the count: 258 items give 02 01 00 00. The result
// refers to the writer's own buffer, so it must not outlive the writer.
std::vector<unsigned char> &ItemTableWriter::finish() {
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<unsigned char>(count_ >> (8 * i));
    return bytes_;
}

namespace detail {

bool itemTableHeader(std::span<const unsigned char> table, uint32_t &count) {
    if (table.size() < kHeaderSize || getU16(table.data()) != kMagic ||
        getU16(table.data() + 2) != kFormat)
        return false;
    count = getU32(table.data() + 4);
    // Each item takes at least its header and a type word: a count beyond that is damage.
    return count <= (table.size() - kHeaderSize) / (kItemHeaderSize + 2);
}

bool nextStoredItem(std::span<const unsigned char> table, std::size_t &at, StoredItem &item) {
    // `at` must not lie past the table's end, or this unsigned subtraction would wrap.
    if (table.size() - at < kItemHeaderSize) return false;
    item.flags = getU16(table.data() + at);
    std::size_t nameLength = getU16(table.data() + at + 2);
    std::size_t valueLength = getU32(table.data() + at + 4);
    at += kItemHeaderSize;
    // Each length is compared with the bytes left instead of being added to `at`, so a huge length
    // cannot overflow the test.
    if (nameLength == 0 || nameLength > VITEM_NAME_MAX || valueLength < 2 ||
        table.size() - at < nameLength || table.size() - at - nameLength < valueLength)
        return false;
    item.name = {reinterpret_cast<const char *>(table.data() + at), nameLength};
    at += nameLength;
    item.value = table.subspan(at, valueLength);
    at += valueLength;
    return true;
}

}  // namespace detail

std::size_t itemTableCount(std::span<const unsigned char> table) {
    uint32_t count = 0;
    return !table.empty() && detail::itemTableHeader(table, count) ? count : 0;
}

// After a failure `items` still holds the items read before the damage.
VSTATUS readItemTable(std::span<const unsigned char> table, std::vector<StoredItem> &items) {
    items.clear();
    items.reserve(itemTableCount(table));
    return walkItemTable(table, [&](const StoredItem &item) { items.push_back(item); });
}

}  // namespace vantra::store
