/*
 * Makes, opens and re-seals the key of an encrypted database through the ID in use. newDatabaseKey
 * yields the key and its first sealed form, unsealDatabaseKey recovers it, and resealDatabaseKey
 * builds on that to seal the same key for a longer list of IDs. Both sealing paths end in sealKey,
 * which applies the size limit of a key slot. The sealed bytes go back to the caller, who stores
 * them.
 */
#include "dbcrypt/database_key.h"

#include <memory>
#include <new>
#include <string_view>

#include "dbcrypt/key_block.h"
#include "identity/id_in_use.h"
#include "identity/sealing.h"
#include "vantra/vstatus.h"

namespace vantra::dbcrypt {

namespace {

// The data sealed with the key: it marks what the key is for.
constexpr std::string_view kKeyPurpose = "vantra database key 1";

std::span<const unsigned char> purpose() {
    return {reinterpret_cast<const unsigned char *>(kKeyPurpose.data()), kKeyPurpose.size()};
}

VSTATUS sealKey(const identity::SecretBytes &key,
                std::span<const identity::BoxPublicKey> recipients,
                std::vector<unsigned char> &out) {
    VSTATUS st = identity::sealWithKey(key, purpose(), recipients, out);
    // A bad-parameter result from sealing is reported as a full slot too. Sealed data of exactly
    // kSlotBytes - 64 bytes still passes; one byte more is refused.
    if (st == VERR_BAD_PARAM || (st == VNOERROR && out.size() > kSlotBytes - 64))
        return VERR_DB_KEY_SLOT_FULL;
    return st;
}

}  // namespace

VSTATUS newDatabaseKey(NewDatabaseKey &out) {
    std::shared_ptr<const identity::OpenedId> id;
    VSTATUS st = identity::loadIdInUse(id);
    if (st != VNOERROR) return st;
    identity::SecretBytes key;
    if ((st = identity::newDocumentKey(key)) != VNOERROR) return st;
    const identity::BoxPublicKey own = id->certificate().boxKey;
    std::vector<unsigned char> sealed;
    if ((st = sealKey(key, {&own, 1}, sealed)) != VNOERROR) return st;
    // The result is filled only after every step has succeeded, so a failure leaves the caller's
    // struct as it was.
    out.key = std::move(key);
    out.sealed = std::move(sealed);
    return VNOERROR;
}

VSTATUS unsealDatabaseKey(std::span<const unsigned char> sealed, identity::SecretBytes &key) {
    std::shared_ptr<const identity::OpenedId> id;
    VSTATUS st = identity::loadIdInUse(id);
    if (st != VNOERROR) return st;
    st = identity::openSealedKey(sealed, *id, key);
    if (st == VERR_ID_NOT_RECIPIENT) return VERR_DB_KEY_NOT_HELD;
    if (st == VERR_ID_DECRYPT) return VERR_DB_DAMAGED;
    return st;
}

VSTATUS resealDatabaseKey(std::span<const unsigned char> sealed,
                          std::span<const identity::BoxPublicKey> more,
                          std::vector<unsigned char> &out) {
    identity::SecretBytes key;
    VSTATUS st = unsealDatabaseKey(sealed, key);
    std::vector<identity::BoxPublicKey> recipients;
    if (st == VNOERROR) st = identity::sealedRecipients(sealed, recipients);
    if (st != VNOERROR) return st;
    try {
        // Existing recipients are kept, so they can still open the key. Duplicates in `more` are
        // not filtered here.
        recipients.insert(recipients.end(), more.begin(), more.end());
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
    return sealKey(key, recipients, out);
}

}  // namespace vantra::dbcrypt
