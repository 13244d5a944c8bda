// Document encryption. The items of a note that carry the seal flag (VITEM_SEAL) are kept, as an
// item table (store/item_table.h), encrypted in the one item "$Seal":
//   type word VTYPE_SEAL, u16 format 1, then sealed data (identity/sealing.h): a random
//   per-document XChaCha20-Poly1305 key sealed to each recipient's X25519 key, and the table
//   encrypted with it.
// A note whose sealed items are in the clear in memory (decrypted, or a fresh encrypted copy)
// holds a DocumentSeal: the document key and the recipients. Every store then seals the items
// again (the store's item-table filter), so an encrypted document never reaches the database in
// the clear; while the sealed items do not change, the same "$Seal" value is stored again, so a
// signature over it stays valid.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "identity/certificate.h"
#include "identity/id_file.h"
#include "identity/secret_bytes.h"
#include "note/note.h"

namespace vantra::encryption {

inline constexpr std::string_view kSealItem = "$Seal";
inline constexpr std::string_view kSecretKeysItem = "SecretEncryptionKeys";
inline constexpr std::string_view kPublicKeysItem = "PublicEncryptionKeys";
inline constexpr uint16_t kSealFormat = 1;

struct DocumentSeal : note::SealState {
    identity::SecretBytes key;
    std::vector<identity::BoxPublicKey> recipients;
    // The "$Seal" value (type word first) made last, and the digest of the clear table it holds.
    std::vector<unsigned char> value;
    note::NoteDigest clearDigest{};

    std::shared_ptr<note::SealState> clone() const override;
    VSTATUS openFileData(objects::ObjectRow &row) const override;
};

// True for a live item that encryption seals: the seal flag, and not one of the items that must
// stay readable ("$Seal", the key items, the signature and the platform's bookkeeping items) nor
// an object item (its record stays readable; its data is sealed, attachment_seal.h).
bool sealable(const note::Item &item);

// The item table of the note's sealable items, in item order.
VSTATUS sealedItemsTable(const note::Note &note, std::vector<unsigned char> &table);

// Encrypts the note's sealable items for the seal's recipients into seal.value (unchanged when
// they are the items it already holds).
VSTATUS refreshSealValue(const note::Note &note, DocumentSeal &seal);

// The sealed data inside a "$Seal" value. VERR_SEAL_DAMAGED for another type word or a short
// value, VERR_SEAL_VERSION for another format.
VSTATUS sealedData(std::span<const unsigned char> value, std::span<const unsigned char> &data);

// Decrypts the note's "$Seal" with the ID's key into clear items appended to the note, removes
// "$Seal" and gives the note its DocumentSeal. VERR_SEAL_NOT_SEALED without "$Seal",
// VERR_ID_NOT_RECIPIENT when the ID has no key for it, VERR_ID_DECRYPT / VERR_SEAL_DAMAGED for
// damaged data. The note is unchanged after a failure. Call with the note's mutex held.
VSTATUS decryptNote(note::Note &note, const identity::OpenedId &id);

// The attachment key of a document key: BLAKE2b-256 of "vantra attachment key 1" keyed with it
// (never the document key itself).
void attachmentKey(const DocumentSeal &seal, unsigned char out[32]);

}  // namespace vantra::encryption
