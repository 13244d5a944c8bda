// The ACL of a database: reading, storing and copying it, and the ID in use's access to it.
#include <exception>
#include <optional>

#include "acl/acl_handle.h"
#include "acl/stored_acl.h"
#include "runtime/call_boundary.h"
#include "store/database.h"
#include "store/write_txn.h"
#include "vantra/vacl.h"
#include "vantra/vstatus.h"

namespace vantra::acl {
namespace {

// The database's ACL as everyone but a No Access identity may read it (a database without one
// gives the ACL that describes it: everyone Manager).
VSTATUS readDatabaseAcl(VHANDLE db, Acl &out) {
    store::DbFileRef file;
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR) return st;
    return store::readTransaction(*file.get(), [&](store::Connection &connection) -> VSTATUS {
        std::optional<Acl> acl;
        VSTATUS s = readStoredAcl(connection, acl);
        // The access through the file, so the server acting as itself can always read (and
        // repair) the list of its own databases.
        IdentityAccess who;
        if (s == VNOERROR) s = identityAccess(connection, who);
        if (s != VNOERROR) return s;
        if (who.access.level == ACL_LEVEL_NOACCESS) return VERR_ACL_NO_ACCESS;
        out = acl ? std::move(*acl) : openAcl();
        return VNOERROR;
    });
}

// True when some entry of `acl` has Manager access.
bool hasManager(const Acl &acl) {
    for (const Entry &entry : acl.entries)
        if (entry.level == ACL_LEVEL_MANAGER) return true;
    return false;
}

// Stores `acl` as the database's ACL when the ID in use is a Manager of the database as it is.
// A list that names no Manager would leave the database with nobody to change its ACL (but the
// server acting as itself), so it is refused when `needsManager`.
VSTATUS storeDatabaseAcl(VHANDLE db, const Acl &acl, bool needsManager = true) {
    if (needsManager && !hasManager(acl)) return VERR_ACL_NO_MANAGER;
    store::DbFileRef file;
    VSTATUS st = store::findDatabaseFile(db, file);
    if (st != VNOERROR) return st;
    return store::writeTransaction(*file.get(), true, [&](store::Connection &connection) {
        IdentityAccess who;
        VSTATUS s = identityAccess(connection, who);
        if (s != VNOERROR) return s;
        if (who.access.level < ACL_LEVEL_MANAGER) return VSTATUS{VERR_ACL_NOT_MANAGER};
        return writeStoredAcl(connection, acl);
    });
}

// Gives `name` Manager access: raises its entry or adds one.
void makeManager(Acl &acl, const std::string &name) {
    if (auto index = findEntry(acl, name))
        acl.entries[*index].level = ACL_LEVEL_MANAGER;
    else
        insertEntry(acl, Entry{name, ACL_LEVEL_MANAGER, kManagerRights, {}});
}

}  // namespace
}  // namespace vantra::acl

using namespace vantra;
using namespace vantra::acl;

extern "C" VSTATUS VSFDbReadACL(VHANDLE db, VHANDLE *handle) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (handle == nullptr) return VERR_BAD_PARAM;
        *handle = VNULLHANDLE;

        Acl acl;
        VSTATUS st = readDatabaseAcl(db, acl);
        return st == VNOERROR ? newAclHandle(acl, *handle) : st;
    });
}

extern "C" VSTATUS VSFDbStoreACL(VHANDLE db, VHANDLE handle, uint32_t /*objectId*/,
                                 uint16_t /*method*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        Acl acl;
        VSTATUS st = readAcl(handle, acl);
        return st == VNOERROR ? storeDatabaseAcl(db, acl) : st;
    });
}

extern "C" VSTATUS VSFDbCopyACL(VHANDLE source, VHANDLE destination) {
    return vantra::callBoundary([&]() -> VSTATUS {
        Acl acl;
        VSTATUS st = readDatabaseAcl(source, acl);
        if (st != VNOERROR) return st;
        recordChange(acl, "copied from another database");
        return storeDatabaseAcl(destination, acl);
    });
}

extern "C" VSTATUS VSFDbCopyTemplateACL(VHANDLE templ, VHANDLE destination, const char *manager,
                                        uint16_t defaultLevel) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (defaultLevel > ACL_LEVEL_HIGHEST) return VERR_ACL_LEVEL;

        std::string managerName;
        if (manager != nullptr && manager[0] != '\0') {
            VSTATUS st = entryName(manager, managerName);
            if (st != VNOERROR) return st;
        } else {
            std::string me;
            VSTATUS st = identityName(me);
            if (st != VNOERROR) return st;
            if (!me.empty() && entryName(me.c_str(), managerName) != VNOERROR) managerName = me;
        }
        Acl acl;
        VSTATUS st = readDatabaseAcl(templ, acl);
        if (st != VNOERROR) return st;
        if (auto index = findEntry(acl, ACL_DEFAULT_NAME))
            acl.entries[*index].level = defaultLevel;
        else
            insertEntry(acl, Entry{ACL_DEFAULT_NAME, defaultLevel, 0, {}});
        if (!managerName.empty() && managerName.size() <= ACL_NAME_MAX)
            makeManager(acl, managerName);
        recordChange(acl, std::string("copied from a template, default access ") +
                              levelName(defaultLevel) +
                              (managerName.empty() ? "" : ", manager " + managerName));
        // A template's list without a Manager, copied without a name to make one, is kept as
        // the template has it: the new database's creator decides with it.
        return storeDatabaseAcl(destination, acl, false);
    });
}

extern "C" VSTATUS VSFDbAccessGet(VHANDLE db, uint16_t *level, uint16_t *flags) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (level != nullptr) *level = ACL_LEVEL_NOACCESS;
        if (flags != nullptr) *flags = 0;

        store::DbFileRef file;
        VSTATUS st = store::findDatabaseFile(db, file);
        if (st != VNOERROR) return st;
        IdentityAccess who;
        st = store::readTransaction(*file.get(), [&](store::Connection &connection) {
            return identityAccess(connection, who);
        });
        if (st != VNOERROR) return st;
        if (level != nullptr) *level = who.access.level;
        if (flags != nullptr) *flags = who.access.flags;
        return VSTATUS{VNOERROR};
    });
}
