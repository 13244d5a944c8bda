// Little-endian writing and bounds-checked reading of the binary forms of ID files, certificates
// and sealed data. Every value is assembled byte by byte, so the forms are the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::identity {

class ByteWriter {
  public:
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { put(v, 2); }
    void u32(uint32_t v) { put(v, 4); }
    void u64(uint64_t v) { put(v, 8); }
    void time(const TIMEDATE &t) {
        u32(t.w[0]);
        u32(t.w[1]);
    }
    void bytes(std::span<const unsigned char> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void text(std::string_view s) {  // ASCII tags, no length
        out_.insert(out_.end(), s.begin(), s.end());
    }
    // A text of at most 65535 bytes behind its u16 length.
    void shortText(std::string_view s) {
        u16(static_cast<uint16_t>(s.size()));
        text(s);
    }
    // A block behind its u32 length.
    void block(std::span<const unsigned char> b) {
        u32(static_cast<uint32_t>(b.size()));
        bytes(b);
    }
    std::vector<unsigned char> &data() { return out_; }
    size_t size() const { return out_.size(); }

  private:
    void put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    std::vector<unsigned char> out_;
};

// Reads never pass the end: a read past it fails, and every later read then fails as well, so a
// caller checks ok() once after a run of reads.
class ByteReader {
  public:
    explicit ByteReader(std::span<const unsigned char> in) : in_(in) {}

    uint8_t u8() { return static_cast<uint8_t>(get(1)); }
    uint16_t u16() { return static_cast<uint16_t>(get(2)); }
    uint32_t u32() { return static_cast<uint32_t>(get(4)); }
    uint64_t u64() { return get(8); }
    TIMEDATE time() {
        TIMEDATE t;
        t.w[0] = u32();
        t.w[1] = u32();
        return t;
    }
    std::span<const unsigned char> bytes(size_t n) {
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return {};
        }
        auto part = in_.subspan(pos_, n);
        pos_ += n;
        return part;
    }
    // True when the next bytes are `tag` (and skips them).
    bool expect(std::string_view tag) {
        auto got = bytes(tag.size());
        return ok_ &&
               std::string_view(reinterpret_cast<const char *>(got.data()), got.size()) == tag;
    }
    std::string shortText(size_t maximum) {
        const uint16_t n = u16();
        if (n > maximum) ok_ = false;
        auto b = bytes(ok_ ? n : 0);
        return ok_ ? std::string(reinterpret_cast<const char *>(b.data()), b.size())
                   : std::string();
    }
    std::span<const unsigned char> block(size_t maximum) {
        const uint32_t n = u32();
        if (n > maximum) ok_ = false;
        return bytes(ok_ ? n : 0);
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == in_.size(); }
    size_t position() const { return pos_; }

  private:
    uint64_t get(int n) {
        auto b = bytes(static_cast<size_t>(n));
        uint64_t v = 0;
        for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
        return v;
    }
    std::span<const unsigned char> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace vantra::identity
