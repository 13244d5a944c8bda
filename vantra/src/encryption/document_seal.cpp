/*
 * Turns a note's sealable items into the one encrypted "$Seal" value and back. On a store,
 * sealOnStore refreshes that value, seals the carried files and writes a table of the readable
 * items plus "$Seal"; in the other direction decryptNote opens the value, appends the clear items
 * and leaves a DocumentSeal on the note. The DocumentSeal is the state both directions share: the
 * key, the recipients, the last value and the digest that decides whether that value can be stored
 * again. Both build on sealable(), which says on which side an item belongs.
 */
#include "encryption/document_seal.h"

#include <sodium.h>

#include <new>
#include <string>

#include "encryption/attachment_seal.h"
#include "identity/crypto_ready.h"
#include "identity/sealing.h"
#include "note/text_list.h"
#include "signature/signed_form.h"
#include "store/item_table.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::encryption {

namespace {

// Hashed with the document key to give the attachment key. Changing one character gives other
// keys, and files already sealed would no longer open.
constexpr std::string_view kAttachmentKeyContext = "vantra attachment key 1";

note::NoteDigest digestOf(std::span<const unsigned char> bytes) {
    note::NoteDigest digest{};
    identity::cryptoReady();
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
    return digest;
}

// Low byte first whatever the machine's byte order, so 0x0102 is written as 02 01 and getU16 reads
// it back as 0x0102.
void putU16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Does not check the length: the caller makes sure that at + 1 lies inside the span, as sealedData
// does with its test for four bytes.
uint16_t getU16(std::span<const unsigned char> in, std::size_t at) {
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

// The note's stored item table: its items with the sealable ones replaced by "$Seal".
VSTATUS sealOnStore(note::Note &note, std::vector<unsigned char> &table) {
    // Null both for a note without seal state and for one whose state is of another type; either
    // way there is no document key to seal with.
    auto *seal = dynamic_cast<DocumentSeal *>(note.seal.get());
    if (seal == nullptr) {
        // An encrypted note that was not decrypted cannot take new items to seal nor new
        // attachments: without its key they would be stored in the clear beside the encrypted
        // ones.
        if (!note.find(kSealItem)) return VNOERROR;
        // sealable() passes over deleted items, so a note refused here can be stored again once
        // the new sealed item is deleted.
        for (std::size_t i = 0; i < note.itemSlots(); ++i)
            if (sealable(note.item(i))) return VERR_SEAL_NO_KEY;
        return carriesClearFiles(note) ? VERR_SEAL_NO_KEY : VNOERROR;
    }
    // Comes before the table is built, which copies seal->value. The note keeps its clear items
    // throughout: only the table leaves them out, so the user can go on reading after a save.
    VSTATUS st = refreshSealValue(note, *seal);
    if (st == VNOERROR) st = sealCarriedFiles(note, *seal);
    if (st != VNOERROR) return st;
    try {
        // The count starts at one for "$Seal", which the loop skips and which is added last. A
        // note with a clear "Subject" and a sealed "Secret" gives count 2 and names 5 + 7 = 12.
        std::size_t count = 1, names = kSealItem.size(), values = seal->value.size();
        for (std::size_t i = 0; i < note.itemSlots(); ++i) {
            const note::Item &item = note.item(i);
            if (item.deleted || sealable(item) || note::sameName(item.name, kSealItem)) continue;
            ++count;
            names += item.name.size();
            values += item.length;
        }
        store::ItemTableWriter writer(store::itemTableSize(count, names, values));
        for (std::size_t i = 0; i < note.itemSlots(); ++i) {
            const note::Item &item = note.item(i);
            // Must stay the same test as in the counting loop, or the size given to the writer
            // would not fit the items added.
            if (item.deleted || sealable(item) || note::sameName(item.name, kSealItem)) continue;
            writer.add(item.flags, item.name, item.bytes());
        }
        writer.add(0, kSealItem, seal->value);
        table = std::move(writer.finish());
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

// Installed when the library is loaded.
const bool g_installed = [] {
    note::setStoreTableFilter(sealOnStore);
    return true;
}();

}  // namespace

// The value and its digest are copied together, so a copy whose sealed items are unchanged stores
// the same "$Seal" bytes instead of encrypting again.
std::shared_ptr<note::SealState> DocumentSeal::clone() const {
    auto copy = std::make_shared<DocumentSeal>();
    copy->key = identity::SecretBytes::copyOf(key.bytes());
    copy->recipients = recipients;
    copy->value = value;
    copy->clearDigest = clearDigest;
    return copy;
}

VSTATUS DocumentSeal::openFileData(objects::ObjectRow &row) const {
    unsigned char derived[kAttachmentKeyBytes];
    attachmentKey(*this, derived);
    const VSTATUS st = openFileObject(row, derived);
    // Runs after a failed open too, since the status is kept until the key is wiped. Unlike a
    // plain memset, sodium_memzero is not optimised away.
    sodium_memzero(derived, sizeof derived);
    return st;
}

bool sealable(const note::Item &item) {
    // An item refused here is written in the clear by sealOnStore. The key items have to be among
    // them because recipientNames reads them from the note.
    if (item.deleted || (item.flags & VITEM_SEAL) == 0 || item.type == VTYPE_OBJECT) return false;
    return !note::sameName(item.name, kSealItem) && !note::sameName(item.name, kSecretKeysItem) &&
           !note::sameName(item.name, kPublicKeysItem) && !signature::isBookkeepingItem(item.name);
}

// Measures in a first pass and writes in a second. The item order is part of the bytes, so it also
// affects the digest; a note with nothing to seal gives a table of no items, not an error.
VSTATUS sealedItemsTable(const note::Note &note, std::vector<unsigned char> &table) {
    try {
        std::size_t count = 0, names = 0, values = 0;
        for (std::size_t i = 0; i < note.itemSlots(); ++i) {
            const note::Item &item = note.item(i);
            if (!sealable(item)) continue;
            ++count;
            names += item.name.size();
            values += item.length;
        }
        store::ItemTableWriter writer(store::itemTableSize(count, names, values));
        for (std::size_t i = 0; i < note.itemSlots(); ++i)
            if (sealable(note.item(i)))
                writer.add(note.item(i).flags, note.item(i).name, note.item(i).bytes());
        table = std::move(writer.finish());
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS refreshSealValue(const note::Note &note, DocumentSeal &seal) {
    std::vector<unsigned char> clear;
    VSTATUS st = sealedItemsTable(note, clear);
    if (st != VNOERROR) return st;
    const note::NoteDigest digest = digestOf(clear);
    // A new seal has no value yet, so it always goes on to encrypt. The recipients are not
    // compared: another recipient list needs a new DocumentSeal, as VSFNoteCopyAndEncrypt makes.
    if (!seal.value.empty() && digest == seal.clearDigest) return VNOERROR;
    std::vector<unsigned char> sealed;
    if ((st = identity::sealWithKey(seal.key, clear, seal.recipients, sealed)) != VNOERROR)
        return st;
    sodium_memzero(clear.data(), clear.size());
    try {
        std::vector<unsigned char> value;
        value.reserve(4 + sealed.size());
        putU16(value, VTYPE_SEAL);
        putU16(value, kSealFormat);
        value.insert(value.end(), sealed.begin(), sealed.end());
        // Built aside and moved in together with its digest, so running out of memory above leaves
        // the earlier value and digest as a matching pair.
        seal.value = std::move(value);
        seal.clearDigest = digest;
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS sealedData(std::span<const unsigned char> value, std::span<const unsigned char> &data) {
    // The length is tested before the words are read. A value of exactly four bytes passes and
    // gives empty data; data points into value, which must outlive it.
    if (value.size() < 4 || getU16(value, 0) != VTYPE_SEAL) return VERR_SEAL_DAMAGED;
    if (getU16(value, 2) != kSealFormat) return VERR_SEAL_VERSION;
    data = value.subspan(4);
    return VNOERROR;
}

VSTATUS decryptNote(note::Note &note, const identity::OpenedId &id) {
    const auto at = note.find(kSealItem);
    if (!at) return VERR_SEAL_NOT_SEALED;
    try {
        // Copied because sealed points into these bytes while the note is being changed, and
        // because the same bytes become seal->value.
        const std::vector<unsigned char> value(note.item(*at).bytes().begin(),
                                               note.item(*at).bytes().end());
        std::span<const unsigned char> sealed;
        VSTATUS st = sealedData(value, sealed);
        if (st != VNOERROR) return st;
        auto seal = std::make_shared<DocumentSeal>();
        if ((st = identity::openSealedKey(sealed, id, seal->key)) != VNOERROR) return st;
        if ((st = identity::sealedRecipients(sealed, seal->recipients)) != VNOERROR) return st;
        std::vector<unsigned char> clear;
        if ((st = identity::openSealed(sealed, id, clear)) != VNOERROR) return st;
        std::vector<store::StoredItem> items;
        st = store::readItemTable(clear, items);
        // Not returned at once: control must still pass the wipe of the clear table below.
        if (st != VNOERROR) st = VERR_SEAL_DAMAGED;
        // An unchanged note stays unchanged: decrypting alone gives a save nothing to store.
        const bool wasUnchanged =
            note.savedImage && note.savedImage.matches(note::noteImage(note, note.itemTable()));
        std::size_t appended = 0;
        for (std::size_t i = 0; st == VNOERROR && i < items.size(); ++i) {
            const store::StoredItem &item = items[i];
            // Without the seal flag an appended item would be stored in the clear by the next
            // save; below two bytes there is no room for the type word.
            if ((item.flags & VITEM_SEAL) == 0 || item.value.size() < 2) st = VERR_SEAL_DAMAGED;
            if (st == VNOERROR) st = note.append(item.flags, item.name, item.value);
            if (st == VNOERROR) ++appended;
        }
        sodium_memzero(clear.data(), clear.size());
        // Everything that can run out of memory is done while the sealed value is still in the
        // note: a note left with its clear items and no seal would be stored in the clear.
        std::vector<std::size_t> sealItems;
        try {
            if (st == VNOERROR) {
                for (auto found = note.find(kSealItem); found;
                     found = note.find(kSealItem, *found + 1))
                    sealItems.push_back(*found);
                seal->value = value;
                std::vector<unsigned char> table;
                if ((st = sealedItemsTable(note, table)) == VNOERROR)
                    seal->clearDigest = digestOf(table);
            }
        } catch (const std::bad_alloc &) {
            st = VERR_MEMORY;
        }
        // Undoes only this call's items, which are the note's last ones. If the third item is
        // damaged, appended is 2 and dropLast runs twice.
        if (st != VNOERROR) {
            while (appended-- > 0) note.dropLast();
            return st;
        }
        for (const std::size_t index : sealItems) note.remove(index);
        note.seal = std::move(seal);
        if (wasUnchanged) {
            // Without memory for the image the note only counts as changed: a save seals it
            // again.
            try {
                note.savedImage = note::noteImage(note, note.itemTable());
            } catch (const std::bad_alloc &) {
            }
        }
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

void attachmentKey(const DocumentSeal &seal, unsigned char out[32]) {
    identity::cryptoReady();
    crypto_generichash(out, 32,
                       reinterpret_cast<const unsigned char *>(kAttachmentKeyContext.data()),
                       kAttachmentKeyContext.size(), seal.key.data(), seal.key.size());
}

}  // namespace vantra::encryption
