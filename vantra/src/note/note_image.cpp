// What a save would store, for telling an unchanged note from a changed one, and the hook through
// which document encryption turns the in-memory items into the stored ones.
#include <sodium.h>

#include <atomic>
#include <cstring>

#include "identity/crypto_ready.h"
#include "note/note.h"
#include "vantra/vstatus.h"

namespace vantra::note {

namespace {

std::atomic<StoreTableFilter> g_filter{nullptr};

// Tables up to this size are kept as they are.
constexpr std::size_t kKeptTableBytes = 4096;
constexpr unsigned char kTableKept = 0, kTableDigest = 1;

// Writes a value's bytes at `at` and gives the place after them.
template <typename T>
unsigned char *put(unsigned char *at, const T &value) {
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

}  // namespace

namespace {

constexpr std::size_t kFixedBytes = SavedImage::kFixedBytes;

bool keepsTable(const Note &note, std::span<const unsigned char> table) {
    return table.size() <= kKeptTableBytes && !note.seal;
}

}  // namespace

std::size_t noteImageSize(const Note &note, std::span<const unsigned char> table) {
    return kFixedBytes + (keepsTable(note, table) ? table.size() : crypto_generichash_BYTES);
}

namespace {

// Writes the fixed part of a note's image at `at` and gives the place after it.
unsigned char *writeFixedPart(const Note &note, bool kept, unsigned char *at) {
    at = put(at, note.id);
    at = put(at, note.oid);
    at = put(at, note.noteClass);
    at = put(at, note.flags);
    *at++ = kept ? kTableKept : kTableDigest;
    return at;
}

}  // namespace

void writeNoteImage(const Note &note, std::span<const unsigned char> table, NoteImage &image) {
    const bool kept = keepsTable(note, table);
    // Sized once (within the capacity reserved) and written in place: no step may allocate.
    image.resize(noteImageSize(note, table));
    unsigned char *at = writeFixedPart(note, kept, image.data());
    if (kept) {
        if (!table.empty()) std::memcpy(at, table.data(), table.size());
        return;
    }
    identity::cryptoReady();
    crypto_generichash(at, crypto_generichash_BYTES, table.data(), table.size(), nullptr, 0);
}

NoteImage noteImage(const Note &note, std::span<const unsigned char> table) {
    NoteImage image;
    image.reserve(noteImageSize(note, table));
    writeNoteImage(note, table, image);
    return image;
}

bool SavedImage::matches(const NoteImage &image) const {
    if (image_) return *image_ == image;
    return !readTable_.empty() && image.size() == kFixedBytes + readTable_.size() &&
           std::memcmp(image.data(), fixed_.data(), kFixedBytes) == 0 &&
           std::memcmp(image.data() + kFixedBytes, readTable_.data(), readTable_.size()) == 0;
}

SavedImage &SavedImage::operator=(NoteImage image) noexcept {
    image_ = std::move(image);
    readTable_ = {};
    return *this;
}

void SavedImage::reset() noexcept {
    image_.reset();
    readTable_ = {};
}

void SavedImage::setRead(const Note &note, std::span<const unsigned char> table, bool ownCopy) {
    if (!ownCopy || table.empty() || !keepsTable(note, table)) {
        *this = noteImage(note, table);
        return;
    }
    image_.reset();
    writeFixedPart(note, true, fixed_.data());
    readTable_ = table;
}

void setStoreTableFilter(StoreTableFilter filter) {
    g_filter.store(filter);
}

VSTATUS storedItemTable(Note &note, std::vector<unsigned char> &table) {
    table = note.itemTable();
    StoreTableFilter filter = g_filter.load();
    return filter != nullptr ? filter(note, table) : VNOERROR;
}

}  // namespace vantra::note
