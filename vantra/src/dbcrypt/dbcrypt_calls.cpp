// VSFDbEncryptionInfo and VSFDbEncryptionAddID.
#include <algorithm>
#include <string>
#include <vector>

#include "acl/stored_acl.h"
#include "dbcrypt/database_key.h"
#include "dbcrypt/encrypting_vfs.h"
#include "encryption/recipients.h"
#include "identity/sealing.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/write_txn.h"
#include "vantra/vacl.h"
#include "vantra/vdbcrypt.h"
#include "vantra/vstatus.h"

namespace vantra::dbcrypt {
namespace {

// For an unencrypted database this returns VNOERROR and leaves `out` untouched, which is why
// VSFDbEncryptionInfo resets the struct first. The ID count is taken from the recipient list of
// the sealed data, without unsealing the key, and no Manager access is asked for.
VSTATUS encryptionInfo(VHANDLE db, VDBENCRYPTIONINFO &out) {
    store::DbFileRef file;
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR) return st;
    KeyInfo info;
    st = file->withConnection(
        [&](store::Connection &connection) { return readKeyInfo(connection.handle(), info); });
    if (st != VNOERROR || !info.encrypted) return st;
    std::vector<identity::BoxPublicKey> ids;
    if ((st = identity::sealedRecipients(info.slot.sealed, ids)) != VNOERROR)
        return VERR_DB_DAMAGED;
    out.encrypted = 1;
    out.strength = info.head.strength;
    out.idCount = static_cast<uint16_t>(ids.size());
    return VNOERROR;
}

// VNOERROR when the ID in use is a Manager of the encrypted database on `connection`; `info`
// receives its head.
VSTATUS checkManagerOfEncrypted(store::Connection &connection, KeyInfo &info) {
    acl::IdentityAccess who;
    VSTATUS st = acl::identityAccess(connection, who);
    // Access is judged before encryption, so an ID below Manager gets VERR_ACL_NOT_MANAGER even
    // when the database is not encrypted.
    if (st == VNOERROR && who.access.level < ACL_LEVEL_MANAGER) st = VERR_ACL_NOT_MANAGER;
    if (st == VNOERROR) st = readKeyInfo(connection.handle(), info);
    if (st == VNOERROR && !info.encrypted) st = VERR_DB_NOT_ENCRYPTED;
    return st;
}

VSTATUS addId(VHANDLE db, const std::string &name) {
    store::DbFileRef file;
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR) return st;
    // Access and encryption are asked first; the certificate is then looked up and verified
    // before the database is locked for writing (and both asked again under the lock).
    KeyInfo info;
    st = store::readTransaction(*file.get(), [&](store::Connection &connection) {
        return checkManagerOfEncrypted(connection, info);
    });
    if (st != VNOERROR) return st;
    std::vector<identity::BoxPublicKey> keys;
    if ((st = encryption::recipientKeys({name}, keys)) != VNOERROR) return st;
    return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
        // Access or the key slot may have changed since the first check. Filling `info` again
        // under the write lock means the new slot is built from the current recipients, so an ID
        // that another caller added in between is not dropped.
        VSTATUS s = checkManagerOfEncrypted(connection, info);
        if (s != VNOERROR) return s;
        std::vector<identity::BoxPublicKey> ids;
        if ((s = identity::sealedRecipients(info.slot.sealed, ids)) != VNOERROR)
            return VSTATUS{VERR_DB_DAMAGED};
        // Adding an ID that already holds the key succeeds without writing, so the call can be
        // repeated.
        if (std::find(ids.begin(), ids.end(), keys.front()) != ids.end()) return VSTATUS{VNOERROR};
        std::vector<unsigned char> sealed;
        // Manager access alone is not enough: the ID in use must hold the key itself, otherwise
        // VERR_DB_KEY_NOT_HELD comes back and the slot is not written.
        if ((s = resealDatabaseKey(info.slot.sealed, keys, sealed)) != VNOERROR) return s;
        return writeKeySlot(connection.handle(), sealed);
    });
}

}  // namespace
}  // namespace vantra::dbcrypt

using namespace vantra::dbcrypt;

extern "C" VSTATUS VSFDbEncryptionInfo(VHANDLE db, VDBENCRYPTIONINFO *info) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (info == nullptr) return VERR_BAD_PARAM;
        *info = VDBENCRYPTIONINFO{};
        return encryptionInfo(db, *info);
    });
}

extern "C" VSTATUS VSFDbEncryptionAddID(VHANDLE db, const char *name) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // An empty name is refused like a null one, before the database handle is looked up.
        if (name == nullptr || *name == '\0') return VERR_BAD_PARAM;
        return addId(db, name);
    });
}
