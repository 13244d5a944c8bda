/*
 * Checks and reads item values in place, and appends new ones to a byte vector. Reader::open does
 * all the length checking, so the element accessors do none: they rely on a successful open and an
 * index below count(). The writers work out the full size before they touch the output, which is
 * why a refusal leaves it unchanged.
 */
#include "formula/item_value.h"

namespace vantra::itemvalue {

bool Reader::open(uint16_t type, const void *data, std::size_t length) {
    *this = Reader{};
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Null with length 0 goes on: it is a valid empty text, and the other types refuse it by
    // length.
    if (bytes == nullptr && length != 0) return false;
    switch (type) {
        case kNumber:
        case kTime:
            if (length != 8) return false;
            count_ = singles_ = 1;
            break;
        case kNumberList:
        case kTimeList: {
            if (length < 4) return false;
            const std::size_t singles = readU16(bytes), pairs = readU16(bytes + 2);
            // The length must match exactly: one single and one pair need 4 + 8 * 3 = 28 bytes.
            if (length != 4 + 8 * (singles + 2 * pairs)) return false;
            singles_ = singles;
            count_ = singles + 2 * pairs;
            break;
        }
        case kText:
            count_ = 1;
            break;
        case kTextList: {
            if (length < 2) return false;
            const std::size_t n = readU16(bytes);
            // The table of lengths must be whole before the loop below reads it.
            if (length < 2 + 2 * n) return false;
            std::size_t total = 2 + 2 * n;
            for (std::size_t i = 0; i < n; ++i) total += readU16(bytes + 2 + 2 * i);
            // With the sum equal to the length, no entry can reach past the end, so text() can
            // trust the stored lengths.
            if (total != length) return false;
            count_ = n;
            nextOffset_ = 2 + 2 * n;
            break;
        }
        default:
            return false;
    }
    // Set only once the checks have passed; a refused value leaves the reader in its reset state.
    type_ = type;
    data_ = bytes;
    length_ = length;
    return true;
}

const unsigned char *Reader::rangeElement(std::size_t i) const {
    if (type_ == kNumber || type_ == kTime) return data_;
    return data_ + 4 + 8 * i;  // pairs follow the singles, low then high: the same stride
}

// Entry offsets aren't stored, so a cursor remembers where the next entry starts. It moves even
// though the method is const, so threads must not share a reader without locking.
std::string_view Reader::text(std::size_t i) const {
    if (type_ == kText) return {reinterpret_cast<const char *>(data_), length_};
    const std::size_t n = count_;
    // Going back means walking again from the first entry, whose bytes follow the count and the n
    // lengths.
    if (i < nextIndex_) {
        nextIndex_ = 0;
        nextOffset_ = 2 + 2 * n;
    }
    while (nextIndex_ < i) nextOffset_ += readU16(data_ + 2 + 2 * nextIndex_++);
    const std::size_t length = readU16(data_ + 2 + 2 * i);
    std::string_view entry(reinterpret_cast<const char *>(data_) + nextOffset_, length);
    nextOffset_ += length;
    ++nextIndex_;
    return entry;
}

namespace {

template <typename T, typename Write>
bool encodeFixed(std::span<const T> values, uint16_t single, uint16_t list, Write write,
                 std::vector<uint8_t> &out) {
    const std::size_t size = values.size() == 1 ? 2 + 8 : 2 + 4 + 8 * values.size();
    // This also keeps the count within its 16 bits: at most 8191 values fit in a list.
    if (size > kMaxEncodedSize) return false;
    const std::size_t at = out.size();
    out.resize(at + size);
    // Taken after the resize, which may move the buffer.
    uint8_t *p = out.data() + at;
    if (values.size() == 1) {
        writeU16(p, single);
        write(p + 2, values[0]);
        return true;
    }
    writeU16(p, list);
    writeU16(p + 2, static_cast<uint16_t>(values.size()));
    writeU16(p + 4, 0);
    for (std::size_t i = 0; i < values.size(); ++i) write(p + 6 + 8 * i, values[i]);
    return true;
}

}  // namespace

bool encodeNumbers(std::span<const double> values, std::vector<uint8_t> &out) {
    return encodeFixed(
        values, kNumber, kNumberList, [](uint8_t *p, double d) { writeDouble(p, d); }, out);
}

bool encodeTimes(std::span<const TIMEDATE> values, std::vector<uint8_t> &out) {
    return encodeFixed(
        values, kTime, kTimeList, [](uint8_t *p, const TIMEDATE &t) { writeTime(p, t); }, out);
}

bool encodeTexts(std::span<const std::string_view> values, std::vector<uint8_t> &out) {
    std::size_t size = 2;
    if (values.size() == 1) {
        size += values[0].size();
    } else {
        size += 2 + 2 * values.size();
        for (std::string_view v : values) {
            if (v.size() > 65535) return false;
            size += v.size();
        }
    }
    // A list spends at least 2 bytes per entry, so passing this also means the count fits in 16
    // bits.
    if (size > kMaxEncodedSize) return false;
    const std::size_t at = out.size();
    out.resize(at + size);
    uint8_t *p = out.data() + at;
    if (values.size() == 1) {
        writeU16(p, kText);
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!values[0].empty()) std::memcpy(p + 2, values[0].data(), values[0].size());
        return true;
    }
    writeU16(p, kTextList);
    writeU16(p + 2, static_cast<uint16_t>(values.size()));
    // For {"a", ""} the lengths sit at offsets 4 and 6, and the bytes start at 8.
    uint8_t *entry = p + 4 + 2 * values.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        writeU16(p + 4 + 2 * i, static_cast<uint16_t>(values[i].size()));
        if (!values[i].empty()) std::memcpy(entry, values[i].data(), values[i].size());
        entry += values[i].size();
    }
    return true;
}

}  // namespace vantra::itemvalue
