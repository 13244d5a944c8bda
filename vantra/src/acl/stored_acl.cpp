#include "acl/stored_acl.h"

#include <chrono>

#include "acl/acl_block.h"
#include "acl/group_resolver.h"
#include "acl/server_self.h"
#include "runtime/change_count.h"
#include "runtime/settings_file.h"
#include "store/note_readers.h"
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

// The stored block, or nothing when the database has no ACL.
VSTATUS readAclBlock(store::Connection &connection,
                     std::optional<std::vector<unsigned char>> &block) {
    block.reset();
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
    std::span<const unsigned char> stored = select.columnBlob(0);
    block.emplace(stored.begin(), stored.end());
    return VNOERROR;
}

}  // namespace

VSTATUS readStoredAcl(store::Connection &connection, std::optional<Acl> &acl) {
    acl.reset();
    std::optional<std::vector<unsigned char>> block;
    VSTATUS st = readAclBlock(connection, block);
    if (st != VNOERROR || !block) return st;
    Acl stored;
    if ((st = decodeAcl(*block, stored)) != VNOERROR) return st;
    acl = std::move(stored);
    return VNOERROR;
}

namespace {

// Everything the ID's access to a database is worked out from. The access worked out is kept per
// connection and used again only while all of them are unchanged, so a change of the settings
// file, the ID file, the ACL, the Readers items' presence or the address book's groups decides the
// next check. How a check knows they are unchanged without reading them all:
//  - the database's part (the ACL, whether Readers items exist): inside a read transaction, by
//    the data version SQLite keeps for the file, which moves with every commit of any connection;
//    so too inside a write transaction that has changed no row yet (a save checks first thing);
//    once it has, it is read again (the transaction may have written it);
//  - the rest (the settings, the ID file, the groups): by the platform's change stamp (see
//    runtime/change_count.h), which every writer of them raises; they are looked at again at
//    least every lookAgainInterval() and after every database opened, which sees a change no
//    writer announced (a hand edit of the settings file).
struct AccessInputs {
    std::string me;
    std::optional<std::vector<unsigned char>> aclBlock;
    bool restricted = false;
    GroupsStamp groups;
    bool operator==(const AccessInputs &) const = default;
    // Without an ACL the names are not looked up in groups, unless Readers items may name them.
    bool usesGroups() const { return !me.empty() && (aclBlock || restricted); }
};

struct KeptAccess {
    AccessInputs inputs;
    IdentityAccess access;  // before the server's acting as itself
    bool serverSelf = false;
    IdentityAccess result;  // what the check gives
    // When the inputs outside the database were last looked at, and the stamp seen before.
    ChangeStamp stamp;
    std::chrono::steady_clock::time_point lookedAt;
    // The data version of the state the database's inputs were read in; none when they were read
    // in a write transaction that had changed rows.
    std::optional<unsigned> dataVersion;
};

// The data version of the file when the connection sees a committed state: inside a read
// transaction, or inside a write transaction that has changed no row yet.
std::optional<unsigned> readSnapshotVersion(store::Connection &connection) {
    sqlite3 *db = connection.handle();
    const int state = sqlite3_txn_state(db, "main");
    const bool committedState = state == SQLITE_TXN_READ ||
                                (state == SQLITE_TXN_WRITE &&
                                 sqlite3_total_changes64(db) == connection.changesAtWriteBegin());
    return committedState ? connection.fileDataVersion() : std::nullopt;
}

VSTATUS workOutAccess(const AccessInputs &inputs, IdentityAccess &out) {
    std::optional<Acl> acl;
    if (inputs.aclBlock) {
        Acl stored;
        VSTATUS st = decodeAcl(*inputs.aclBlock, stored);
        if (st != VNOERROR) return st;
        acl = std::move(stored);
    }
    VSTATUS st = identityAccess(acl ? &*acl : nullptr, inputs.me, out);
    if (st != VNOERROR) return st;
    if (inputs.restricted) {
        std::vector<std::string> names{out.names.front()};
        if ((st = expandNames(names, out.names)) != VNOERROR) return st;
    }
    return VNOERROR;
}

void actAsServer(IdentityAccess &access) {
    access.access.level = ACL_LEVEL_MANAGER;
    access.access.flags = kManagerRights;
    access.everyNote = true;
}

}  // namespace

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
    const IdentityAccess *found = nullptr;
    VSTATUS st = identityAccess(connection, out, found);
    if (st == VNOERROR && found != &out) out = *found;
    return st;
}

VSTATUS identityAccess(store::Connection &connection, IdentityAccess &out,
                       const IdentityAccess *&found) {
    found = nullptr;
    const ChangeStamp stamp = changeStamp();
    const auto now = std::chrono::steady_clock::now();
    const std::optional<unsigned> version = readSnapshotVersion(connection);
    auto &slot = connection.accessCache();
    auto *kept = static_cast<KeptAccess *>(slot.get());
    const bool outsideSame = kept != nullptr && stamp.shared && kept->stamp == stamp &&
                             now - kept->lookedAt < lookAgainInterval();
    if (outsideSame && version && kept->dataVersion == version) {
        found = &kept->result;
        return VNOERROR;
    }

    // The settings (the ID's name, whether the server acts as itself) are read once per check.
    SettingsReadScope settings;
    AccessInputs inputs;
    VSTATUS st = readAclBlock(connection, inputs.aclBlock);
    if (st != VNOERROR) return st;
    if (outsideSame)
        inputs.me = kept->inputs.me;
    else if ((st = identityName(inputs.me)) != VNOERROR)
        return st;
    if (!inputs.aclBlock && !inputs.me.empty() &&
        (st = store::hasRestrictedNotes(connection, inputs.restricted)) != VNOERROR)
        return st;
    bool keepable = true;
    if (inputs.usesGroups() && outsideSame && kept->inputs.usesGroups())
        inputs.groups = kept->inputs.groups;
    else if (inputs.usesGroups())
        keepable = currentGroupsStamp(inputs.groups);
    IdentityAccess access;
    if (keepable && kept != nullptr && kept->inputs == inputs) {
        access = kept->access;
    } else if ((st = workOutAccess(inputs, access)) != VNOERROR) {
        return st;
    }
    bool serverSelf = false;
    if (outsideSame) {
        serverSelf = kept->serverSelf;
    } else {
        const char *file = sqlite3_db_filename(connection.handle(), "main");
        serverSelf = file != nullptr && serverActsAsItself(file);
    }
    out = access;
    if (serverSelf) actAsServer(out);
    if (!keepable) {
        slot.reset();
        found = &out;
        return VNOERROR;
    }
    if (kept == nullptr) {
        slot = std::make_shared<KeptAccess>();
        kept = static_cast<KeptAccess *>(slot.get());
    }
    kept->dataVersion.reset();  // until every field is the new one's
    kept->inputs = std::move(inputs);
    kept->access = std::move(access);
    kept->serverSelf = serverSelf;
    kept->result = out;
    if (!outsideSame) {
        kept->stamp = stamp;
        kept->lookedAt = now;
    }
    kept->dataVersion = version;
    found = &out;
    return VNOERROR;
}

void keepAccessAcrossCommit(store::Connection &connection) {
    auto *kept = static_cast<KeptAccess *>(connection.accessCache().get());
    const std::optional<unsigned> began = connection.versionAtWriteBegin();
    if (kept == nullptr || !kept->dataVersion || !began || *kept->dataVersion != *began ||
        sqlite3_txn_state(connection.handle(), "main") != SQLITE_TXN_NONE)
        return;
    if (const std::optional<unsigned> committed = connection.fileDataVersion())
        kept->dataVersion = committed;
}

VSTATUS checkDatabaseLevel(store::Connection &connection, uint16_t level) {
    IdentityAccess who;
    VSTATUS st = identityAccess(connection, who);
    return st == VNOERROR ? checkDatabaseLevel(who, level) : st;
}

VSTATUS checkAnyAccess(store::Connection &connection) {
    IdentityAccess who;
    VSTATUS st = identityAccess(connection, who);
    if (st != VNOERROR) return st;
    return who.access.level == ACL_LEVEL_NOACCESS ? VERR_ACL_NO_ACCESS : VNOERROR;
}

VSTATUS hiddenNotes(store::Connection &connection, const IdentityAccess &who,
                    std::unordered_set<NOTEID> &hidden) {
    hidden.clear();
    if (who.everyNote) return VNOERROR;
    std::vector<store::RestrictedNote> restricted;
    VSTATUS st = store::loadRestrictedNotes(connection, restricted);
    if (st != VNOERROR) return st;
    for (const store::RestrictedNote &note : restricted)
        if (!namedAsReader(who, note.names)) hidden.insert(note.id);
    return VNOERROR;
}

VSTATUS checkNoteVisible(store::Connection &connection, const IdentityAccess &who, NOTEID id,
                         uint16_t noteClass) {
    NoteAccessRequest read;
    read.note.noteClass = noteClass;
    // The table holds the Readers and Authors names together: either kind lets the ID read.
    VSTATUS st = store::loadNoteReaders(connection, id, read.note.readers);
    return st == VNOERROR ? checkNoteAccess(who, read) : st;
}

VSTATUS checkNoteAccess(store::Connection &connection, const NoteAccessRequest &request) {
    IdentityAccess who;
    VSTATUS st = identityAccess(connection, who);
    return st == VNOERROR ? checkNoteAccess(who, request) : st;
}

}  // namespace vantra::acl
