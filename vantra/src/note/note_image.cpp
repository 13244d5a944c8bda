// What a save would store, for telling an unchanged note from a changed one, and the hook through
// which document encryption turns the in-memory items into the stored ones.
#include <sodium.h>

#include <atomic>

#include "identity/crypto_ready.h"
#include "note/note.h"
#include "vantra/vstatus.h"

namespace vantra::note {

namespace {

std::atomic<StoreTableFilter> g_filter{nullptr};

// Tables up to this size are kept as they are.
constexpr std::size_t kKeptTableBytes = 4096;
constexpr unsigned char kTableKept = 0, kTableDigest = 1;

template <typename T>
void put(NoteImage &image, const T &value) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
    image.insert(image.end(), bytes, bytes + sizeof value);
}

}  // namespace

namespace {

constexpr std::size_t kFixedBytes = sizeof(NOTEID) + sizeof(OID) + 2 * sizeof(uint16_t) + 1;

bool keepsTable(const Note &note, std::span<const unsigned char> table) {
    return table.size() <= kKeptTableBytes && !note.seal;
}

}  // namespace

std::size_t noteImageSize(const Note &note, std::span<const unsigned char> table) {
    return kFixedBytes + (keepsTable(note, table) ? table.size() : crypto_generichash_BYTES);
}

void writeNoteImage(const Note &note, std::span<const unsigned char> table, NoteImage &image) {
    const bool kept = keepsTable(note, table);
    image.clear();
    put(image, note.id);
    put(image, note.oid);
    put(image, note.noteClass);
    put(image, note.flags);
    if (kept) {
        image.push_back(kTableKept);
        image.insert(image.end(), table.begin(), table.end());
        return;
    }
    image.push_back(kTableDigest);
    image.resize(image.size() + crypto_generichash_BYTES);
    identity::cryptoReady();
    crypto_generichash(image.data() + image.size() - crypto_generichash_BYTES,
                       crypto_generichash_BYTES, table.data(), table.size(), nullptr, 0);
}

NoteImage noteImage(const Note &note, std::span<const unsigned char> table) {
    NoteImage image;
    image.reserve(noteImageSize(note, table));
    writeNoteImage(note, table, image);
    return image;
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
