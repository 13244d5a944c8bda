// The key of an encrypted database: 32 random bytes, sealed (identity/sealing.h) for the ID that
// creates the database and for the further IDs a Manager names. It is opened with the ID in use
// whenever the file is opened, and it lives only in locked memory.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "identity/certificate.h"
#include "identity/secret_bytes.h"
#include "vantra/vtypes.h"

namespace vantra::dbcrypt {

struct NewDatabaseKey {
    identity::SecretBytes key;
    std::vector<unsigned char> sealed;  // the key sealed for the ID in use
};

// A fresh database key sealed for the ID in use. VERR_ID_NO_ID without an ID, and the ID's
// own failures (password, damaged file).
VSTATUS newDatabaseKey(NewDatabaseKey &out);

// The database key of sealed data, opened with the ID in use. VERR_ID_NO_ID without an ID,
// VERR_DB_KEY_NOT_HELD when the key was not sealed for it, VERR_DB_DAMAGED when it does not open.
VSTATUS unsealDatabaseKey(std::span<const unsigned char> sealed, identity::SecretBytes &key);

// The database key of `sealed`, sealed again for its IDs and `more` (the ID in use must hold it).
// VERR_DB_KEY_SLOT_FULL when there would be more IDs than a key slot holds.
VSTATUS resealDatabaseKey(std::span<const unsigned char> sealed,
                          std::span<const identity::BoxPublicKey> more,
                          std::vector<unsigned char> &out);

}  // namespace vantra::dbcrypt
