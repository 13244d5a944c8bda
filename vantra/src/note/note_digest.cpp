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

template <typename T>
void hashValue(crypto_generichash_state &state, const T &value) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(&value),
                              sizeof value);
}

}  // namespace

NoteDigest noteDigest(const Note &note, std::span<const unsigned char> table) {
    NoteDigest digest{};
    identity::cryptoReady();
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    hashValue(state, note.id);
    hashValue(state, note.oid);
    hashValue(state, note.noteClass);
    hashValue(state, note.flags);
    crypto_generichash_update(&state, table.data(), table.size());
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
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
