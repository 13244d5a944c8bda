// The file layer every database connection of the platform opens with (an SQLite VFS over the
// system's own). A database file that starts with the encrypted head (key_block.h) is encrypted
// page by page (page_cipher.h) in the file and in its write-ahead log; its key is opened with
// the ID in use when the file is opened. Every other database file passes straight through to
// the system's layer, unchanged.
//
// Temporary files SQLite makes for any connection (sorting, statement journals, the copy a
// compaction builds) are encrypted with XChaCha20 under a random key that lives only as long as
// the file, so no clear text of an encrypted database ever reaches a temporary file either.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <vector>

#include "dbcrypt/key_block.h"
#include "identity/secret_bytes.h"
#include "vantra/vtypes.h"

namespace vantra::dbcrypt {

// The name to open every database connection with (registered on first use).
const char *vfsName();

// While one lives, an empty main database file this thread opens through the layer becomes an
// encrypted database with this head, key slot and database key.
class NewEncryptedFile {
  public:
    NewEncryptedFile(const FixedHead &head, const std::vector<unsigned char> &sealed,
                     const identity::SecretBytes &databaseKey);
    ~NewEncryptedFile();
    NewEncryptedFile(const NewEncryptedFile &) = delete;
    NewEncryptedFile &operator=(const NewEncryptedFile &) = delete;

    const FixedHead &head;
    const std::vector<unsigned char> &sealed;
    const identity::SecretBytes &databaseKey;
};

// The status with which the layer last refused to open a database file on this thread (no ID,
// an ID that holds no key, a damaged head), or VNOERROR; cleared by the call.
VSTATUS takeOpenRefusal();

// Whether a page of an encrypted file, or a frame of its log, failed its check on this thread
// since the last call (the engine reports that as an I/O error); cleared by the call.
bool takeFailedCheck();

struct KeyInfo {
    bool encrypted = false;
    FixedHead head;
    KeySlot slot;  // the slot in force
};

// What the head of the connection's main file says (encrypted false for a plain file).
VSTATUS readKeyInfo(sqlite3 *db, KeyInfo &out);

// Writes new sealed data for the database key into the slot not in force and syncs it. Call it
// inside a write transaction, so two writers never pick the same slot.
VSTATUS writeKeySlot(sqlite3 *db, const std::vector<unsigned char> &sealed);

// VERR_DB_DAMAGED unless an encrypted connection's pages keep the room the layer needs.
VSTATUS checkPageLayout(sqlite3 *db);

}  // namespace vantra::dbcrypt
