/*
 * Builds summary buffers and reads them back. SummaryWriter appends entries to a byte vector and
 * completes the header when data() is called; summaryOfNote feeds it from an item scan of a note.
 * VSFSummaryFind and VSFSummaryEntry go the other way, stepping through a buffer with EntryWalker
 * and handing out pointers into it. Both sides depend on the same layout, so a change to one has
 * to be made in the other.
 */
#include "formula/summary_buffer.h"

#include <cstring>

#include "formula/document.h"
#include "runtime/call_boundary.h"
#include "vantra/vformula.h"
#include "vantra/vnote.h"

namespace vantra::formula {

namespace {

// The header holds the total size (4 bytes) and the entry count (2), with 2 bytes left zero. An
// entry header holds name length (2), flags (2) and value length (4); name and value follow
// without padding.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kEntryHeader = 8;

// Copies instead of casting the pointer, because unpadded names and values can put the next entry
// at an odd address.
template <typename T>
T load(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(uint8_t *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// Name and value point into the buffer walked, so an Entry is good only as long as that buffer.
struct Entry {
    std::string_view name;
    uint16_t flags;
    const uint8_t *value;
    uint32_t length;
};

// Walks the entries of a buffer in order, checking each against the buffer's size.
class EntryWalker {
  public:
    explicit EntryWalker(const void *summary) : base_(static_cast<const uint8_t *>(summary)) {
        if (base_ != nullptr) {
            size_ = load<uint32_t>(base_);
            left_ = load<uint16_t>(base_ + 4);
        }
    }
    // The next entry; false at the end or in a damaged buffer.
    bool next(Entry &out) {
        // size_ < at_ is tested before the subtraction, which would otherwise wrap to a huge
        // number.
        if (base_ == nullptr || left_ == 0 || size_ < at_ || size_ - at_ < kEntryHeader)
            return false;
        const uint16_t nameLength = load<uint16_t>(base_ + at_);
        const uint32_t length = load<uint32_t>(base_ + at_ + 4);
        // The sum is taken in 64 bits so a huge length cannot wrap. In a buffer of 30 bytes the
        // first entry has 30 - 8 - 8 = 14 left: a name of 4 and a value of 10 fit, a value of 11
        // ends the walk.
        if (size_ - at_ - kEntryHeader < nameLength + uint64_t{length}) return false;
        out.name = {reinterpret_cast<const char *>(base_ + at_ + kEntryHeader), nameLength};
        out.flags = load<uint16_t>(base_ + at_ + 2);
        out.value = base_ + at_ + kEntryHeader + nameLength;
        out.length = length;
        at_ += kEntryHeader + nameLength + length;
        --left_;
        return true;
    }

  private:
    const uint8_t *base_;
    uint32_t size_ = 0;
    uint32_t left_ = 0;
    std::size_t at_ = kHeader;
};

VSTATUS addSummaryItem(uint16_t flags, const char *name, uint16_t nameLength, const void *value,
                       uint32_t valueLength, void *context) {
    if (flags & VITEM_SUMMARY)
        static_cast<SummaryWriter *>(context)->add({name, nameLength}, flags, value, valueLength);
    return VNOERROR;
}

}  // namespace

void SummaryWriter::clear() {
    bytes_.assign(kHeader, 0);
    count_ = 0;
}

void SummaryWriter::add(std::string_view name, uint16_t flags, const void *value, uint32_t length) {
    // The count is a 16-bit word, so entries after the 65535th are dropped.
    if (count_ == 0xFFFF) return;
    const std::size_t at = bytes_.size();
    bytes_.resize(at + kEntryHeader + name.size() + length);
    // Taken after the resize, which may move the bytes.
    uint8_t *p = bytes_.data() + at;
    store<uint16_t>(p, static_cast<uint16_t>(name.size()));
    store<uint16_t>(p + 2, flags);
    store<uint32_t>(p + 4, length);
    if (!name.empty()) std::memcpy(p + kEntryHeader, name.data(), name.size());
    if (length) std::memcpy(p + kEntryHeader + name.size(), value, length);
    ++count_;
}

// The header is written anew on each call, so more entries may be added afterwards and data()
// called again.
const void *SummaryWriter::data() {
    store<uint32_t>(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    store<uint16_t>(bytes_.data() + 4, count_);
    return bytes_.data();
}

VSTATUS summaryOfNote(VHANDLE note, SummaryWriter &out) {
    // Cleared first, so one writer can serve note after note.
    out.clear();
    return VSFItemScan(note, addSummaryItem, &out);
}

}  // namespace vantra::formula

using vantra::formula::Entry;
using vantra::formula::EntryWalker;

namespace {
void giveEntry(const vantra::formula::Entry &e, uint16_t *type, const void **value,
               uint32_t *valueLength) {
    // The value begins with its type word, low byte first: 00 05 gives 0x0500. A value too short
    // to hold one gives type 0. Outputs passed as null are skipped.
    if (type != nullptr)
        *type = e.length >= 2 ? static_cast<uint16_t>(e.value[0] | (e.value[1] << 8)) : 0;
    if (value != nullptr) *value = e.value;
    if (valueLength != nullptr) *valueLength = e.length;
}
}  // namespace

extern "C" VBOOL VSFSummaryFind(const void *summary, const char *name, uint16_t nameLength,
                                uint16_t *type, const void **value, uint32_t *valueLength) {
    return vantra::valueBoundary([&]() -> VBOOL {
        if (name == nullptr) return VFALSE;
        Entry e;
        EntryWalker walker(summary);
        // The first entry with an equal name wins. When none is found, the outputs stay untouched.
        while (walker.next(e)) {
            if (!vantra::formula::itemNamesEqual(e.name, {name, nameLength})) continue;
            giveEntry(e, type, value, valueLength);
            return VTRUE;
        }
        return VFALSE;
    });
}

extern "C" VBOOL VSFSummaryEntry(const void *summary, uint16_t index, const char **name,
                                 uint16_t *nameLength, uint16_t *type, const void **value,
                                 uint32_t *valueLength) {
    return vantra::valueBoundary([&]() -> VBOOL {
        Entry e;
        EntryWalker walker(summary);
        // Entries vary in length, so each call walks from the start; index 0 takes one step. The
        // counter is wider than index because a 16-bit one would never get past 65535.
        for (uint32_t i = 0; i <= index; ++i)
            if (!walker.next(e)) return VFALSE;
        // The name is not ended by a zero byte; its length is needed to read it.
        if (name != nullptr) *name = e.name.data();
        if (nameLength != nullptr) *nameLength = static_cast<uint16_t>(e.name.size());
        giveEntry(e, type, value, valueLength);
        return VTRUE;
    });
}
