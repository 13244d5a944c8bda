#include "acl/stored_acl.h"

#include "acl/acl_block.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

const char *const kHasTable = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'acl'";
const char *const kSelect = "SELECT block FROM acl WHERE singleton = 1";
const char *const kCreate =
    "CREATE TABLE IF NOT EXISTS acl(singleton INTEGER PRIMARY KEY CHECK (singleton = 1), "
    "block BLOB NOT NULL) STRICT";
const char *const kUpsert =
    "INSERT INTO acl(singleton, block) VALUES(1, ?1) "
    "ON CONFLICT(singleton) DO UPDATE SET block = excluded.block";

}  // namespace

VSTATUS readStoredAcl(store::Connection &connection, std::optional<Acl> &acl) {
    acl.reset();
    sqlite3_stmt *raw = nullptr;
    VSTATUS st = connection.prepare(kHasTable, &raw);
    if (st != VNOERROR) return st;
    {
        store::Statement hasTable(raw);
        int rc = hasTable.step();
        if (rc == SQLITE_DONE) return VNOERROR;
        if (rc != SQLITE_ROW) return store::statusOf(rc);
    }
    if ((st = connection.prepare(kSelect, &raw)) != VNOERROR) return st;
    store::Statement select(raw);
    int rc = select.step();
    if (rc == SQLITE_DONE) return VNOERROR;
    if (rc != SQLITE_ROW) return store::statusOf(rc);
    Acl stored;
    if ((st = decodeAcl(select.columnBlob(0), stored)) != VNOERROR) return st;
    acl = std::move(stored);
    return VNOERROR;
}

VSTATUS writeStoredAcl(store::Connection &connection, const Acl &acl) {
    VSTATUS st = connection.exec(kCreate);
    if (st != VNOERROR) return st;
    sqlite3_stmt *raw = nullptr;
    if ((st = connection.prepare(kUpsert, &raw)) != VNOERROR) return st;
    store::Statement upsert(raw);
    std::vector<unsigned char> block = encodeAcl(acl);
    upsert.bindBlob(1, block);
    return store::statusOf(upsert.step());
}

VSTATUS identityAccess(store::Connection &connection, IdentityAccess &out) {
    std::optional<Acl> acl;
    VSTATUS st = readStoredAcl(connection, acl);
    if (st != VNOERROR) return st;
    return identityAccess(acl ? &*acl : nullptr, out);
}

VSTATUS checkNoteAccess(store::Connection &connection, const NoteAccessRequest &request) {
    IdentityAccess who;
    VSTATUS st = identityAccess(connection, who);
    return st == VNOERROR ? checkNoteAccess(who, request) : st;
}

}  // namespace vantra::acl
