// An open note: its identity, its items in order and the memory their values live in.
//
// Items are only ever appended to the item vector (a deleted item is marked, a replaced text or
// list gets its new value in place), so an item's position in the vector is also its BLOCKID:
// pool number (a memory handle of the note, one per 65536 items) and offset (the position within
// that pool's range). Item BLOCKIDs are therefore never reused while the note is open. A pool is
// made when the first BLOCKID in its range is given out: most opens read values by name and never
// need one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "note/value_arena.h"
#include "objects/object_data.h"
#include "runtime/short_lock.h"
#include "store/db_file.h"
#include "store/handles.h"
#include "store/item_table.h"
#include "vantra/vdb.h"

namespace vantra::note {

struct Item {
    std::string_view name;  // lies in the note's memory (see ValueArena::keep) while it is open
    uint32_t nameHash = 0;  // of the name in lower case: finding an item by name compares these
    uint16_t flags = 0;
    uint16_t type = 0;
    VBLOCKID value{};
    const unsigned char *data = nullptr;  // the value: type word first, canonical
    uint32_t length = 0;                  // bytes of the value, type word included
    uint32_t room = 0;     // bytes kept at `data` for a growing value (see growValue); 0: none
    bool exposed = false;  // the value's address was given to a caller, who may still read it
    bool deleted = false;

    std::span<const unsigned char> bytes() const { return {data, length}; }
};

// What document encryption keeps with a note whose sealed items it holds in the clear in memory
// (decrypted, or just encrypted): defined by the encryption unit, opaque here.
struct SealState {
    virtual ~SealState() = default;
    // A copy for a copy of the note (VSFNoteCopy), so the copy is sealed when stored as well.
    virtual std::shared_ptr<SealState> clone() const = 0;
    // Decrypts the data of a file object sealed with this document's key, in place (a row that
    // is not sealed is left alone), so it can be carried to another note.
    virtual VSTATUS openFileData(objects::ObjectRow &row) const = 0;
};

using NoteDigest = std::array<unsigned char, 32>;

// What a save of a note would store (see noteImage).
using NoteImage = std::vector<unsigned char>;

class Note;

// The image of a note as last read or stored: a save of a note whose image still matches it has
// nothing to store. Empty for new notes and copies. A note just read keeps only the image's
// fixed part when its table is kept whole: the table is the note's own copy of the stored one,
// which holds its items and which nothing writes over until a save stores the note anew (and
// sets a new image).
class SavedImage {
  public:
    SavedImage() = default;
    SavedImage(const SavedImage &) = delete;
    SavedImage &operator=(const SavedImage &) = delete;

    explicit operator bool() const { return image_.has_value() || !readTable_.empty(); }
    bool matches(const NoteImage &image) const;
    SavedImage &operator=(NoteImage image) noexcept;
    void reset() noexcept;
    // For a note just read from `table`; `ownCopy`: the table is the note's copy, which lasts as
    // long as the note.
    void setRead(const Note &note, std::span<const unsigned char> table, bool ownCopy);

    static constexpr std::size_t kFixedBytes =
        sizeof(NOTEID) + sizeof(OID) + 2 * sizeof(uint16_t) + 1;

  private:
    std::optional<NoteImage> image_;
    std::array<unsigned char, kFixedBytes> fixed_{};
    std::span<const unsigned char> readTable_;  // non-empty: the image is fixed_ and this
};

class Note final : public store::HandleObject, public std::enable_shared_from_this<Note> {
  public:
    explicit Note(store::DbFileRef file) : file(std::move(file)) {}
    ~Note() override;

    // Guards everything below; held for the length of one call.
    ShortLock mutex;

    store::DbFileRef file;
    NOTEID id = 0;
    OID oid{};
    uint16_t noteClass = VNOTE_CLASS_DOCUMENT;
    uint16_t flags = 0;
    TIMEDATE modified{};
    TIMEDATE added{};
    // The sequence number stored when the note was read: a save finding another one stored has
    // met someone else's save. Unknown for new notes and after the note id was set by hand.
    std::optional<uint32_t> readSequence;

    // ---- Items ----
    std::size_t itemSlots() const { return items_.size(); }
    const Item &item(std::size_t index) const { return items_[index]; }
    // The item's BLOCKID, valid until the note closes; VERR_MEMORY (nothing changed) when its pool
    // cannot be made.
    VSTATUS itemId(std::size_t index, VBLOCKID &id);
    // The position of a live or deleted item of this note; nothing for a BLOCKID not of it.
    std::optional<std::size_t> indexOf(VBLOCKID item) const;
    // The first live item of that name at or after `from`.
    std::optional<std::size_t> find(std::string_view name, std::size_t from = 0) const;

    // Appends an item whose value (type word first) is copied into the note.
    VSTATUS append(uint16_t flags, std::string_view name, std::span<const unsigned char> value,
                   std::size_t *index = nullptr);
    VSTATUS append(uint16_t flags, std::string_view name, uint16_t type,
                   std::span<const unsigned char> data, std::size_t *index = nullptr);
    // Appends an item whose value is a caller's memory block, which the note takes over.
    VSTATUS adopt(uint16_t flags, std::string_view name, VBLOCKID value, uint32_t length,
                  std::size_t *index = nullptr);
    // Gives an item a new value in place; the old value stays readable until the note closes.
    VSTATUS replaceValue(std::size_t index, std::span<const unsigned char> value);
    // Gives an item a value that grows by repeated appends (a text list). It is written over the
    // old one where that has room and its address was never given out; otherwise it is placed
    // anew with room to double, and the old value stays readable until the note closes. So a
    // run of appends costs memory in proportion to the value, not to its square.
    VSTATUS growValue(std::size_t index, std::span<const unsigned char> value);
    // The item, its value's address now given to a caller: that value is never written over.
    const Item &exposeValue(std::size_t index) {
        items_[index].exposed = true;
        return items_[index];
    }
    // Points an item back at a value it held before (still in the note's memory).
    void restoreValue(std::size_t index, const Item &before) {
        items_[index].value = before.value;
        items_[index].data = before.data;
        items_[index].length = before.length;
        items_[index].type = before.type;
        items_[index].room = before.room;
        items_[index].exposed = before.exposed;
    }
    // Bytes of value memory the note holds (for tests of what values cost).
    std::size_t valueBytes() const { return arena_.bytes(); }
    void remove(std::size_t index);
    // Takes back the last item, appended by a step that then failed (its BLOCKID was never given
    // out).
    void dropLast();

    // Overwrites bytes of an item's value where it lies (an object id renumbered by a save): the
    // value keeps its address and BLOCKID.
    void patchValue(std::size_t index, std::size_t offset, std::span<const unsigned char> bytes);

    // Set while the note's sealed items are in the clear in memory: every store seals them again
    // (see setStoreTableFilter), so an encrypted document is never stored in the clear.
    std::shared_ptr<SealState> seal;

    // The note as last read or stored (see noteImage).
    SavedImage savedImage;

    // Object data the note carries until its next save (attached files, data of copied object
    // items, the objects of a note moved from another database).
    objects::NoteObjects objects;

    // Reads the items of an item table (in order) into the note. A malformed table gives
    // VERR_DB_DAMAGED with the items before the damage read.
    VSTATUS loadItems(std::span<const unsigned char> table);
    // The items as the note holds them (for the facts the access check reads).
    std::span<const Item> items() const { return items_; }
    // The item table of the live items.
    std::vector<unsigned char> itemTable() const;
    // The note's copy of the table its items were loaded from, which their names and values lie
    // in; empty when there is none.
    std::span<const unsigned char> loadedTable() const { return loaded_; }

  private:
    // loadItems for a table too large to copy whole.
    VSTATUS loadItemsOneByOne(std::span<const unsigned char> table);
    // Makes the pools up to the one of the item at `index`.
    VSTATUS makePools(std::size_t index);
    // `nameKept`: the name lies in the note's memory already (a loaded table's copy).
    VSTATUS addItem(uint16_t flags, std::string_view name, VBLOCKID value,
                    const unsigned char *data, uint32_t length, std::size_t *index,
                    bool nameKept = false);

    // The live items of each name (lower-cased), kept once a note has many items, so finding an
    // item by name does not read every item before it: setting many items costs in proportion
    // to their number.
    using NameIndex = std::unordered_map<std::string, std::vector<std::size_t>>;
    static constexpr std::size_t kIndexFrom = 64;
    NameIndex &nameIndex() const;
    void unindex(std::size_t index);

    ValueArena arena_;
    std::span<const unsigned char> loaded_;
    std::vector<Item> items_;
    std::vector<VHANDLE> pools_;
    mutable std::optional<NameIndex> byName_;
};

// What a save would store: the note id, originator id, class and flags, and the item table
// `table` (Note::itemTable()) itself while it is small (copying and comparing its bytes costs less
// than hashing them), else a digest of it; always a digest while sealed items are in the clear,
// so no copy of them is left in memory. Equal images mean equal saves.
NoteImage noteImage(const Note &note, std::span<const unsigned char> table);

// The same in two steps for a save, after which nothing may fail: the bytes the image takes
// (reserve them before), and writing it into `image` (its capacity holds them: nothing is
// allocated).
std::size_t noteImageSize(const Note &note, std::span<const unsigned char> table);
void writeNoteImage(const Note &note, std::span<const unsigned char> table, NoteImage &image);

// Turns the note's in-memory item table into the table that is stored (document encryption seals
// the note's sealed items here). Runs with the note's mutex held; a failure stops the save.
using StoreTableFilter = VSTATUS (*)(Note &note, std::vector<unsigned char> &table);
void setStoreTableFilter(StoreTableFilter filter);

// The item table a save of the note stores now. Call it with the note's mutex held.
VSTATUS storedItemTable(Note &note, std::vector<unsigned char> &table);

// VERR_ITEM_NAME unless the name has 1 to VITEM_NAME_MAX bytes.
VSTATUS checkItemName(std::string_view name);

// The open note behind a note handle; VERR_INVALID_HANDLE when none.
VSTATUS findNote(VHANDLE handle, std::shared_ptr<Note> &note);

// The open note an item BLOCKID belongs to (by its pool); null when none.
std::shared_ptr<Note> noteOfItem(VBLOCKID item);

}  // namespace vantra::note
