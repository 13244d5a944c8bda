/*
 * Turns an in-memory Acl into one checksummed run of bytes and back. Encoding sets aside a zeroed
 * header, appends the variable sections through Writer and fills the header in last, once the
 * sizes are known. Decoding goes the other way round: it settles the header, size and CRC first,
 * then walks the sections with one Reader whose position is the only parsing state. Both
 * directions must visit the sections in the same order, since nothing in the block marks where one
 * begins. The decoder fills a local Acl and hands it over only when every check has passed.
 */
#include "acl/acl_block.h"

#include <zlib.h>

#include <cstring>
#include <string_view>

#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

constexpr unsigned char kTag[4] = {'V', 'A', 'C', 'L'};
constexpr std::size_t kSizeAt = 8, kCrcAt = 12, kFlagsAt = 16, kEntryCountAt = 20,
                      kHistoryCountAt = 22, kAdminLengthAt = 24, kReservedAt = 26;
// The bytes of an entry before its name: three 16-bit fields and the role bits, 16 in all with 10
// role bytes.
constexpr std::size_t kEntryFixed = 6 + ACL_ROLE_BYTES;
constexpr std::size_t kChangeFixed = 12;

// Putting the value together from single bytes means `p` needs no alignment; 0x20 0x01 gives
// 0x0120. The caller must have checked that both bytes are there.
uint16_t load16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t load32(const unsigned char *p) {
    // Each byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 as an
    // int would reach the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

class Writer {
  public:
    explicit Writer(std::vector<unsigned char> &out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        out_.push_back(static_cast<unsigned char>(v));
        out_.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    void bytes(const void *data, std::size_t size) {
        const auto *p = static_cast<const unsigned char *>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void text(const std::string &s) { bytes(s.data(), s.size()); }

  private:
    std::vector<unsigned char> &out_;
};

// Overwrites bytes that already exist, for header fields known only after the sections were
// appended. There is no bounds check, so the field must lie inside `out`.
void put16(std::vector<unsigned char> &out, std::size_t at, uint16_t v) {
    out[at] = static_cast<unsigned char>(v);
    out[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char> &out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// CRC-32 of the block with its CRC field counted as four zero bytes.
uint32_t blockCrc(std::span<const unsigned char> block) {
    static constexpr unsigned char kZero[4] = {};
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, block.data(), kCrcAt);
    crc = crc32(crc, kZero, 4);
    // Resumes at offset 16, just after the CRC field. The block must be at least that long or the
    // subtraction would wrap; both callers pass at least a full header.
    crc = crc32(crc, block.data() + kCrcAt + 4, static_cast<uInt>(block.size() - kCrcAt - 4));
    return static_cast<uint32_t>(crc);
}

// Reads a block front to back; every read is checked against the block's end first.
class Reader {
  public:
    Reader(const unsigned char *data, std::size_t end, std::size_t at)
        : data_(data), end_(end), at_(at) {}
    bool take(std::size_t size, const unsigned char *&p) {
        // Compares with the bytes left instead of adding to at_, so a huge size cannot wrap round.
        // This relies on at_ never passing end_.
        if (size > end_ - at_) return false;
        p = data_ + at_;
        at_ += size;
        return true;
    }
    // A text of `size` bytes without NUL.
    bool text(std::size_t size, std::string &out) {
        const unsigned char *p = nullptr;
        if (!take(size, p)) return false;
        // Names are handed to callers as C strings, which an embedded NUL would cut short. An
        // empty text passes.
        if (std::memchr(p, 0, size) != nullptr) return false;
        out.assign(reinterpret_cast<const char *>(p), size);
        return true;
    }
    bool atEnd() const { return at_ == end_; }

  private:
    const unsigned char *data_;
    std::size_t end_, at_;
};

bool readEntry(Reader &in, Entry &entry) {
    const unsigned char *p = nullptr;
    if (!in.take(kEntryFixed, p)) return false;
    uint16_t nameLength = load16(p);
    entry.level = load16(p + 2);
    entry.flags = load16(p + 4);
    std::memcpy(entry.roles.bits, p + 6, ACL_ROLE_BYTES);
    if (nameLength == 0 || nameLength > ACL_NAME_MAX) return false;
    if (entry.level > ACL_LEVEL_HIGHEST || (entry.flags & ~ACL_FLAGS_MASK) != 0) return false;
    return in.text(nameLength, entry.name);
}

bool readChange(Reader &in, Change &change) {
    const unsigned char *p = nullptr;
    if (!in.take(kChangeFixed, p)) return false;
    change.when.w[0] = load32(p);
    change.when.w[1] = load32(p + 4);
    uint16_t whoLength = load16(p + 8), whatLength = load16(p + 10);
    if (whoLength > ACL_NAME_MAX || whatLength > kWhatMax) return false;
    return in.text(whoLength, change.who) && in.text(whatLength, change.what);
}

}  // namespace

std::vector<unsigned char> encodeAcl(const Acl &acl) {
    std::vector<unsigned char> out(kBlockHeaderSize, 0);
    Writer w(out);
    w.text(acl.adminServer);
    // The block holds no role count: an unnamed role still writes its length byte of 0, which
    // keeps the later sections in step.
    for (const std::string &role : acl.roleNames) {
        w.u8(static_cast<uint8_t>(role.size()));
        w.text(role);
    }
    for (const Entry &e : acl.entries) {
        // Lengths are narrowed to 16 bits without a check, so the caller must pass an Acl whose
        // texts are within their limits.
        w.u16(static_cast<uint16_t>(e.name.size()));
        w.u16(e.level);
        w.u16(e.flags);
        w.bytes(e.roles.bits, ACL_ROLE_BYTES);
        w.text(e.name);
    }
    for (const Change &c : acl.history) {
        w.u32(c.when.w[0]);
        w.u32(c.when.w[1]);
        w.u16(static_cast<uint16_t>(c.who.size()));
        w.u16(static_cast<uint16_t>(c.what.size()));
        w.text(c.who);
        w.text(c.what);
    }
    std::memcpy(out.data(), kTag, sizeof kTag);
    put16(out, 4, kBlockVersion);
    put16(out, 6, kBlockHeaderSize);
    put32(out, kSizeAt, static_cast<uint32_t>(out.size()));
    put32(out, kFlagsAt, acl.flags);
    put16(out, kEntryCountAt, static_cast<uint16_t>(acl.entries.size()));
    put16(out, kHistoryCountAt, static_cast<uint16_t>(acl.history.size()));
    put16(out, kAdminLengthAt, static_cast<uint16_t>(acl.adminServer.size()));
    // Must stay the last write, as the sum covers all the other header fields.
    put32(out, kCrcAt, blockCrc(out));
    return out;
}

VSTATUS decodeAcl(std::span<const unsigned char> bytes, Acl &acl) {
    const unsigned char *h = bytes.data();
    if (h == nullptr || bytes.size() < kBlockHeaderSize) return VERR_ACL_DAMAGED;
    if (std::memcmp(h, kTag, sizeof kTag) != 0 || load16(h + 4) != kBlockVersion ||
        load16(h + 6) != kBlockHeaderSize)
        return VERR_ACL_DAMAGED;
    for (std::size_t i = kReservedAt; i < kBlockHeaderSize; ++i)
        if (h[i] != 0) return VERR_ACL_DAMAGED;
    uint32_t size = load32(h + kSizeAt);
    // Bounds the declared size by the bytes at hand before the CRC reads that far. Memory beyond
    // the declared size is ignored.
    if (size < kBlockHeaderSize || size > bytes.size()) return VERR_ACL_DAMAGED;
    if (blockCrc(bytes.first(size)) != load32(h + kCrcAt)) return VERR_ACL_DAMAGED;

    Acl result;
    result.flags = load32(h + kFlagsAt);
    uint16_t entryCount = load16(h + kEntryCountAt), historyCount = load16(h + kHistoryCountAt);
    uint16_t adminLength = load16(h + kAdminLengthAt);
    if (adminLength > ACL_NAME_MAX || historyCount > ACL_HISTORY_MAX) return VERR_ACL_DAMAGED;
    // Every entry takes at least kEntryFixed + 1 bytes: a count the block cannot hold is refused
    // before anything is allocated for it.
    if (uint64_t{entryCount} * (kEntryFixed + 1) + uint64_t{historyCount} * kChangeFixed > size)
        return VERR_ACL_DAMAGED;

    // The Reader stops at the declared size, so a section cannot run on into spare memory after
    // the block.
    Reader in(h, size, kBlockHeaderSize);
    if (!in.text(adminLength, result.adminServer)) return VERR_ACL_DAMAGED;
    for (std::string &role : result.roleNames) {
        const unsigned char *p = nullptr;
        if (!in.take(1, p) || *p > ACL_ROLE_NAME_MAX || !in.text(*p, role)) return VERR_ACL_DAMAGED;
    }
    result.entries.resize(entryCount);
    for (std::size_t i = 0; i < entryCount; ++i) {
        if (!readEntry(in, result.entries[i])) return VERR_ACL_DAMAGED;
        // Strictly ascending order also rules out two entries of one name.
        if (i > 0 && !entryBefore(result.entries[i - 1].name, result.entries[i].name))
            return VERR_ACL_DAMAGED;
    }
    result.history.resize(historyCount);
    for (Change &change : result.history)
        if (!readChange(in, change)) return VERR_ACL_DAMAGED;
    // Bytes left over inside the declared size mean that the counts and the size disagree.
    if (!in.atEnd()) return VERR_ACL_DAMAGED;
    // The caller's `acl` is first touched here, so a refused block leaves it as it was.
    acl = std::move(result);
    return VNOERROR;
}

}  // namespace vantra::acl
