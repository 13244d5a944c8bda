#include "note/note.h"

#include <algorithm>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "mem/owned_memory.h"
#include "note/text_list.h"
#include "runtime/ascii_case.h"
#include "store/item_table.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace vantra::note {

namespace {

constexpr uint16_t kMemTypeItemPool = 0x0B02;
constexpr std::size_t kItemsPerPool = 0x10000;
// A growing value gets room up to this size (text lists end at 65535 bytes).
constexpr std::size_t kMaxGrowingValue = 0xFFFF;

// Which note each item pool belongs to, so an item BLOCKID alone finds its note.
struct PoolRegistry {
    std::mutex mutex;
    std::unordered_map<VHANDLE, std::weak_ptr<Note>> notes;
};

PoolRegistry &pools() {
    static PoolRegistry *instance = new PoolRegistry;
    return *instance;
}

uint16_t typeOf(const unsigned char *value) {
    return static_cast<uint16_t>(value[0] | (value[1] << 8));
}

}  // namespace

VSTATUS checkItemName(std::string_view name) {
    return name.empty() || name.size() > VITEM_NAME_MAX ? VERR_ITEM_NAME : VNOERROR;
}

Note::~Note() {
    if (!pools_.empty()) {
        PoolRegistry &reg = pools();
        std::lock_guard lock(reg.mutex);
        for (VHANDLE pool : pools_) reg.notes.erase(pool);
    }
    for (VHANDLE pool : pools_) OSMemFree(pool);
}

VSTATUS Note::itemId(std::size_t index, VBLOCKID &id) {
    VSTATUS st = makePools(index);
    if (st == VNOERROR)
        id = {pools_[index / kItemsPerPool], static_cast<uint16_t>(index % kItemsPerPool)};
    return st;
}

std::optional<std::size_t> Note::indexOf(VBLOCKID item) const {
    for (std::size_t p = 0; p < pools_.size(); ++p) {
        if (pools_[p] != item.pool) continue;
        std::size_t index = p * kItemsPerPool + item.offset;
        if (index < items_.size()) return index;
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// FNV-1a over the name's 8-byte words with bit 5 of every byte set, so names equal without
// regard to ASCII case hash alike (A-Z become a-z; other bytes that meet this way are told apart
// by the comparison). A word at a time: most item names fit in one or two. The hash lives only in
// memory, so the host's byte order does not matter.
uint32_t foldedNameHash(std::string_view name) {
    constexpr uint64_t kFold = 0x2020202020202020u;
    constexpr uint64_t kPrime = 1099511628211u;
    uint64_t hash = 14695981039346656037u;
    std::size_t at = 0;
    for (; name.size() - at >= 8; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, name.data() + at, 8);
        hash = (hash ^ (word | kFold)) * kPrime;
    }
    // The last 1 to 7 bytes in at most two loads that may overlap: a copy of a length known only
    // now would be a call to memcpy. Every byte still sits in a lane of its own, so its case bit is
    // folded; which bytes meet in the tail does not matter, as the comparison decides.
    const unsigned char *rest = reinterpret_cast<const unsigned char *>(name.data()) + at;
    const std::size_t left = name.size() - at;
    uint64_t tail = 0;
    if (left >= 4) {
        uint32_t first = 0, last = 0;
        std::memcpy(&first, rest, 4);
        std::memcpy(&last, rest + left - 4, 4);
        tail = first | (uint64_t{last} << 32);
    } else if (left > 0) {
        tail = rest[0] | (uint64_t{rest[left / 2]} << 8) | (uint64_t{rest[left - 1]} << 16);
    }
    hash = (hash ^ (tail | kFold)) * kPrime;
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

// Equal bytes; names of 4 to 8 bytes, which most items have, in two loads a side that may
// overlap rather than a call to memcmp.
bool sameBytes(const char *a, const char *b, std::size_t n) {
    if (n < 4 || n > 8) return n == 0 || std::memcmp(a, b, n) == 0;
    uint32_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::memcpy(&a0, a, 4);
    std::memcpy(&a1, a + n - 4, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&b1, b + n - 4, 4);
    return a0 == b0 && a1 == b1;
}

// Most look-ups name an item as it was written: its bytes are compared before cases are folded.
bool isItemName(std::string_view stored, std::string_view name) {
    return stored.size() == name.size() &&
           (sameBytes(stored.data(), name.data(), name.size()) || equalsAsciiNoCase(stored, name));
}

std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char &c : key) c = asciiLower(c);
    return key;
}

}  // namespace

Note::NameIndex &Note::nameIndex() const {
    if (!byName_) {
        // Built aside and then kept: running out of memory half way keeps no index missing items.
        NameIndex built;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].deleted) built[nameKey(items_[i].name)].push_back(i);
        byName_ = std::move(built);
    }
    return *byName_;
}

void Note::unindex(std::size_t index) {
    if (!byName_) return;
    auto found = byName_->find(nameKey(items_[index].name));
    if (found == byName_->end()) return;
    std::vector<std::size_t> &at = found->second;
    auto place = std::lower_bound(at.begin(), at.end(), index);
    if (place != at.end() && *place == index) at.erase(place);
    if (at.empty()) byName_->erase(found);
}

void Note::remove(std::size_t index) {
    if (!items_[index].deleted) unindex(index);
    items_[index].deleted = true;
}

void Note::dropLast() {
    if (!items_.back().deleted) unindex(items_.size() - 1);
    items_.pop_back();
}

std::optional<std::size_t> Note::find(std::string_view name, std::size_t from) const {
    if (items_.size() >= kIndexFrom) {
        const NameIndex &index = nameIndex();
        auto found = index.find(nameKey(name));
        if (found == index.end()) return std::nullopt;
        auto at = std::lower_bound(found->second.begin(), found->second.end(), from);
        if (at == found->second.end()) return std::nullopt;
        return *at;
    }
    const uint32_t hash = foldedNameHash(name);
    for (std::size_t i = from; i < items_.size(); ++i) {
        const Item &item = items_[i];
        if (item.nameHash == hash && !item.deleted && isItemName(item.name, name)) return i;
    }
    return std::nullopt;
}

VSTATUS Note::makePools(std::size_t index) {
    while (index / kItemsPerPool >= pools_.size()) {
        mem::OwnedMemory pool;
        VSTATUS st = OSMemAlloc(kMemTypeItemPool, 1, pool.out());
        if (st != VNOERROR) return st;
        pools_.reserve(pools_.size() + 1);
        {
            PoolRegistry &reg = pools();
            std::lock_guard lock(reg.mutex);
            reg.notes[pool.get()] = weak_from_this();
        }
        pools_.push_back(pool.release());  // cannot fail: the room is reserved
    }
    return VNOERROR;
}

VSTATUS Note::addItem(uint16_t itemFlags, std::string_view name, VBLOCKID value,
                      const unsigned char *data, uint32_t length, std::size_t *index,
                      bool nameKept) {
    // A name that does not lie in the note's memory yet is copied there first: it may fail, and
    // nothing has changed then.
    if (!nameKept) {
        VSTATUS st = arena_.keep(name, name);
        if (st != VNOERROR) return st;
    }
    const std::size_t slot = items_.size();
    // The item vector has room before the index names the new slot, so the index never names
    // a slot that is not there.
    if (items_.size() == items_.capacity())
        items_.reserve(std::max<std::size_t>(8, 2 * items_.size()));
    if (byName_) (*byName_)[nameKey(name)].push_back(slot);
    Item &item = items_.emplace_back();  // cannot fail: the room is reserved
    item.name = name;
    item.nameHash = foldedNameHash(name);
    item.flags = itemFlags;
    item.type = typeOf(data);
    item.value = value;
    item.data = data;
    item.length = length;
    if (index != nullptr) *index = slot;
    return VNOERROR;
}

VSTATUS Note::append(uint16_t itemFlags, std::string_view name,
                     std::span<const unsigned char> value, std::size_t *index) {
    VSTATUS st = checkItemName(name);
    if (st != VNOERROR) return st;
    VBLOCKID where{};
    unsigned char *address = nullptr;
    if ((st = arena_.place(value, where, address)) != VNOERROR) return st;
    return addItem(itemFlags, name, where, address, static_cast<uint32_t>(value.size()), index);
}

VSTATUS Note::append(uint16_t itemFlags, std::string_view name, uint16_t type,
                     std::span<const unsigned char> data, std::size_t *index) {
    VSTATUS st = checkItemName(name);
    if (st != VNOERROR) return st;
    VBLOCKID where{};
    unsigned char *address = nullptr;
    if ((st = arena_.place(type, data, where, address)) != VNOERROR) return st;
    return addItem(itemFlags, name, where, address, static_cast<uint32_t>(data.size() + 2), index);
}

VSTATUS Note::adopt(uint16_t itemFlags, std::string_view name, VBLOCKID value, uint32_t length,
                    std::size_t *index) {
    VSTATUS st = checkItemName(name);
    if (st != VNOERROR) return st;
    // The item's BLOCKID is made first: once the arena holds the block, failing is not allowed,
    // and the caller is given that BLOCKID.
    if ((st = makePools(items_.size())) != VNOERROR) return st;
    unsigned char *address = nullptr;
    if ((st = arena_.adopt(value, length, address)) != VNOERROR) return st;
    return addItem(itemFlags, name, value, address, length, index);
}

VSTATUS Note::replaceValue(std::size_t index, std::span<const unsigned char> value) {
    VBLOCKID where{};
    unsigned char *address = nullptr;
    VSTATUS st = arena_.place(value, where, address);
    if (st != VNOERROR) return st;
    Item &item = items_[index];
    item.value = where;
    item.data = address;
    item.length = static_cast<uint32_t>(value.size());
    item.type = typeOf(address);
    item.room = 0;
    item.exposed = false;
    return VNOERROR;
}

VSTATUS Note::growValue(std::size_t index, std::span<const unsigned char> value) {
    Item &item = items_[index];
    if (value.size() < 2) return VERR_BAD_PARAM;
    if (!item.exposed && value.size() <= item.room) {
        // Nobody can hold this value's address: it is written over where it lies.
        std::memcpy(const_cast<unsigned char *>(item.data), value.data(), value.size());
        item.length = static_cast<uint32_t>(value.size());
        item.type = typeOf(item.data);
        return VNOERROR;
    }
    // Room to double, within the largest value an item of this kind may reach.
    const std::size_t room =
        std::max(value.size(), std::min<std::size_t>(2 * value.size(), kMaxGrowingValue));
    if (room > 0xFFFFFFFFu) return VERR_BAD_PARAM;
    VBLOCKID where{};
    unsigned char *address = nullptr;
    VSTATUS st = arena_.place(value, static_cast<uint32_t>(room), where, address);
    if (st != VNOERROR) return st;
    item.value = where;
    item.data = address;
    item.length = static_cast<uint32_t>(value.size());
    item.type = typeOf(address);
    item.room = static_cast<uint32_t>(room);
    item.exposed = false;
    return VNOERROR;
}

void Note::patchValue(std::size_t index, std::size_t offset, std::span<const unsigned char> bytes) {
    // Values live in the note's own writable blocks (arena chunks or blocks it took over).
    std::memcpy(const_cast<unsigned char *>(items_[index].data) + offset, bytes.data(),
                bytes.size());
}

VSTATUS Note::loadItems(std::span<const unsigned char> table) {
    if (table.empty()) return VNOERROR;
    items_.reserve(items_.size() + store::itemTableCount(table));
    // The table is copied in one piece and its names and values stay where they lie in the copy,
    // when every value starts at an offset a BLOCKID can name; a larger table has its items
    // placed one by one.
    if (table.size() > ValueArena::kMaxBlockOffset + 1) return loadItemsOneByOne(table);
    VHANDLE block = VNULLHANDLE;
    unsigned char *base = nullptr;
    VSTATUS st = arena_.copy(table, block, base);
    if (st != VNOERROR) return st;
    loaded_ = {base, table.size()};
    const VSTATUS read = store::walkItemTable(table, [&](const store::StoredItem &s) {
        const auto valueAt = static_cast<std::size_t>(s.value.data() - table.data());
        const auto nameAt = static_cast<std::size_t>(
            reinterpret_cast<const unsigned char *>(s.name.data()) - table.data());
        if (st == VNOERROR)
            st = addItem(s.flags, {reinterpret_cast<const char *>(base) + nameAt, s.name.size()},
                         {block, static_cast<uint16_t>(valueAt)}, base + valueAt,
                         static_cast<uint32_t>(s.value.size()), nullptr, true);
    });
    return st != VNOERROR ? st : read;
}

VSTATUS Note::loadItemsOneByOne(std::span<const unsigned char> table) {
    std::vector<store::StoredItem> stored;
    const VSTATUS read = store::readItemTable(table, stored);
    VSTATUS st = VNOERROR;
    uint64_t room = 0;
    for (const store::StoredItem &s : stored)
        room += ValueArena::footprint(static_cast<uint32_t>(s.value.size()));
    if (room > 0 && room <= 0xFFFFFFFFu &&
        (st = arena_.reserve(static_cast<uint32_t>(room))) != VNOERROR)
        return st;
    for (const store::StoredItem &s : stored)
        if ((st = append(s.flags, s.name, s.value)) != VNOERROR) return st;
    return read;
}

std::vector<unsigned char> Note::itemTable() const {
    std::size_t count = 0, names = 0, values = 0;
    for (const Item &item : items_) {
        if (item.deleted) continue;
        ++count;
        names += item.name.size();
        values += item.length;
    }
    store::ItemTableWriter writer(store::itemTableSize(count, names, values));
    for (const Item &item : items_)
        if (!item.deleted) writer.add(item.flags, item.name, item.bytes());
    return std::move(writer.finish());
}

VSTATUS findNote(VHANDLE handle, std::shared_ptr<Note> &note) {
    note = store::findHandleAs<Note>(handle);
    return note ? VNOERROR : VERR_INVALID_HANDLE;
}

std::shared_ptr<Note> noteOfItem(VBLOCKID item) {
    PoolRegistry &reg = pools();
    std::lock_guard lock(reg.mutex);
    auto found = reg.notes.find(item.pool);
    return found == reg.notes.end() ? nullptr : found->second.lock();
}

}  // namespace vantra::note
