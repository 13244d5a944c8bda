// Creating, copying, deleting and compacting database files by server and path, and building and
// removing a database's full-text index.
#include <cstring>
#include <initializer_list>

#include "vantra/vacl.h"
#include "vantra/vdb.h"
#include "vantra/vfulltext.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"
#include "zkdbase/database.h"
#include "zkdbase/database_lists.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"
#include "zksupp/users/users.h"

namespace {

// Bits 24 to 27: any of them set asks for encryption, and their value is the strength.
constexpr uint32_t kEncryptionBits = 0x0F000000u;
constexpr uint16_t kDefaultAccess = 3;  // a template's default entry in the new ACL: Author

// Turns an empty string into null, so later steps have one test for "not given" and an empty title
// keeps the template's.
const char *noneIfEmpty(const char *text) {
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

// Compares the error number that VERR takes out of the status, not the raw status.
bool missingFile(VSTATUS status) {
    return VERR(status) == VERR_NOEXIST;
}

// A database opened for one call and closed with it.
class ScopedDb {
  public:
    ScopedDb() = default;
    // Not copyable, since two owners would close the same handle twice.
    ScopedDb(const ScopedDb &) = delete;
    ScopedDb &operator=(const ScopedDb &) = delete;
    ~ScopedDb() { close(); }
    // Call it only while nothing is open: an open handle would be overwritten without being
    // closed.
    VSTATUS open(const char *path) { return VSFDbOpen(path, &handle_); }
    // Resets the handle, so the destructor does nothing after an explicit close.
    void close() {
        if (handle_ != VNULLHANDLE) VSFDbClose(handle_);
        handle_ = VNULLHANDLE;
    }
    VHANDLE get() const { return handle_; }

  private:
    VHANDLE handle_ = VNULLHANDLE;
};

// A new, empty ACL stored in the database.
VSTATUS storeNewAcl(VHANDLE db) {
    VHANDLE acl = VNULLHANDLE;
    VSTATUS status = ACLCreate(&acl);
    if (status == VNOERROR) status = VSFDbStoreACL(db, acl, 0, 1);
    // The ACL in memory is freed whether or not it was stored; the null test covers a failed
    // ACLCreate.
    if (acl != VNULLHANDLE) OSMemFree(acl);
    return status;
}

// Stores the information text and writes it into the icon note; failures change nothing the
// caller relies on.
void storeInfo(VHANDLE db, const char *info) {
    // The icon note is written only after the database took the text, so it does not show a text
    // that was refused.
    if (VSFDbInfoSet(db, info) == VNOERROR) ZKIDbRefreshIconInfo(db, info);
}

// Gives 0 to 15: flags 0x02000000 yield 2, and flags without these bits yield 0.
uint16_t encryptionStrength(uint32_t flags) {
    return static_cast<uint16_t>((flags & kEncryptionBits) >> 24);
}

// The parts of a new database's information text: from the template unless given.
struct NewInfo {
    char info[VDB_INFO_SIZE] = {};
    // Starts empty, so it adds nothing to the length when the caller does not ask to inherit.
    char inherited[VDB_INFO_PARTS_MAX + 2] = {};  // the template's template name
};

// Steps 2 and 3 of create: the template's information and the length of the new text.
uint32_t readTemplate(VHANDLE templ, uint32_t flags, const char *title, const char *categories,
                      NewInfo &parts) {
    if (const VSTATUS status = VSFDbInfoGet(templ, parts.info); status != VNOERROR)
        return VERR(status);
    if ((flags & ZKDBCREATEF_INHERIT) != 0)
        VSFDbInfoParse(parts.info, VDB_INFO_TEMPLATE, parts.inherited, sizeof parts.inherited);
    char part[VDB_INFO_SIZE] = {};
    // Adds up the parts the new text will have: an inherited name of 4 characters, a given title
    // of 10 and template categories of 6 make 20. A part the caller gives replaces the template's,
    // so only one of the two counts.
    std::size_t length = std::strlen(parts.inherited);
    if (title != nullptr) {
        length += std::strlen(title);
    } else {
        VSFDbInfoParse(parts.info, VDB_INFO_TITLE, part, sizeof part);
        length += std::strlen(part);
    }
    if (categories != nullptr) {
        length += std::strlen(categories);
    } else {
        VSFDbInfoParse(parts.info, VDB_INFO_CATEGORIES, part, sizeof part);
        length += std::strlen(part);
    }
    // A total equal to the limit still fits.
    return length > VDB_INFO_PARTS_MAX ? ZKFAIL_OVERFLOW : ZKSUCCESS;
}

// Steps 6 to 9 of create on the new, open database. Returns a platform failure that undoes the
// creation (as its status), or a status to report that leaves the database in place in *kept.
VSTATUS fillNewDatabase(VHANDLE db, VHANDLE templ, uint32_t flags, const char *title,
                        const char *categories, NewInfo &parts, uint32_t *kept) {
    *kept = ZKSUCCESS;
    // Set when the text must be written even though the caller gave neither title nor categories.
    bool store = false;
    if (templ != VNULLHANDLE) {
        TIMEDATE since{};
        // Stands for "no start date", as in copyDatabase when the caller gives none.
        TimeConstant(VTIME_CONST_WILDCARD, &since);
        VSTATUS status = VSFDbCopy(templ, db, since, VNOTE_CLASS_ALL);
        // Each step runs only if the one before succeeded; a failure of any of the three is
        // returned and makes createDatabase delete the new file.
        if (status == VNOERROR) status = VSFDbCopyTemplateACL(templ, db, nullptr, kDefaultAccess);
        if (status == VNOERROR) status = VSFDbInfoGet(templ, parts.info);
        if (status != VNOERROR) return status;
        // The new database is no template itself, and may inherit from this one.
        VSFDbInfoModify(parts.info, VDB_INFO_TEMPLATE, "");
        // Without the flag, an inherited-template part in the template's own text is carried over
        // as it is.
        if ((flags & ZKDBCREATEF_INHERIT) != 0)
            VSFDbInfoModify(parts.info, VDB_INFO_INHERITED_TEMPLATE, parts.inherited);
        // The template's text was changed above and must reach the new database in any case.
        store = true;
    } else {
        // A failed ACL undoes the creation, while a failed default view is only reported through
        // kept and leaves the database in place.
        if (const VSTATUS status = storeNewAcl(db); status != VNOERROR) return status;
        *kept = ZKIDbCreateDefaultView(db);
        // When the text cannot be read, the title and categories are put into an empty one.
        if ((title != nullptr || categories != nullptr) && VSFDbInfoGet(db, parts.info) != VNOERROR)
            parts.info[0] = '\0';
    }
    // Comes last so that the caller's title and categories win over those copied from the
    // template.
    if (title != nullptr) VSFDbInfoModify(parts.info, VDB_INFO_TITLE, title);
    if (categories != nullptr) VSFDbInfoModify(parts.info, VDB_INFO_CATEGORIES, categories);
    if (store || title != nullptr || categories != nullptr) storeInfo(db, parts.info);
    // Its result is not looked at, so a failure here neither undoes nor fails the creation.
    ZKIVantraDesignCollCreate(db);
    return VNOERROR;
}

// Makes the checks that need no new file first: arguments, the template's path, its opening and
// the length of the information text. Only then is the target created, opened and filled, so an
// early failure leaves nothing on disk, and a platform failure in the later steps deletes the file
// this call made.
uint32_t createDatabase(SESSION *session, const char *server, const char *path, const char *title,
                        const char *categories, const char *templateServer,
                        const char *templatePath, uint32_t dbClass, uint32_t flags) {
    if (path == nullptr) return ZKFAIL_NULL_PARAMETER;
    title = noneIfEmpty(title);
    categories = noneIfEmpty(categories);
    templatePath = noneIfEmpty(templatePath);
    // 0 and 1 to 13 are the accepted classes.
    if (dbClass > 13) return ZKFAIL_ILLEGAL_ENUM;
    // Class 0 leaves the choice to the file's extension; the others count up from 0xFF00, so 1
    // gives 0xFF00 and 13 gives 0xFF0C.
    uint16_t platformClass =
        dbClass == 0 ? VDB_CLASS_BY_EXTENSION : static_cast<uint16_t>(0xFF00 + dbClass - 1);

    NewInfo parts;
    // Its handle stays null without a template, and fillNewDatabase picks its branch by that.
    ScopedDb templ;
    if (templatePath != nullptr) {
        char buffer[ZKMAXLEN_FILEPATH];
        const char *chosen = nullptr;
        if (const uint32_t status =
                ZKIDbPathOnServer(session, templateServer, templatePath, buffer, &chosen);
            status != ZKSUCCESS)
            return status;
        // A missing template gets a status of its own, apart from the other platform errors.
        if (const VSTATUS status = templ.open(chosen); status != VNOERROR)
            return missingFile(status) ? ZKFAIL_NOT_FOUND : VERR(status);
        if (const uint32_t status = readTemplate(templ.get(), flags, title, categories, parts);
            status != ZKSUCCESS)
            return status;
    } else if (std::strlen(title != nullptr ? title : "") +
                   std::strlen(categories != nullptr ? categories : "") >
               VDB_INFO_PARTS_MAX) {
        // Without a template only the given title and categories count towards the limit.
        return ZKFAIL_OVERFLOW;
    }

    // target may point into this buffer, which therefore has to last until the delete at the end.
    char buffer[ZKMAXLEN_FILEPATH];
    const char *target = nullptr;
    if (const uint32_t status = ZKIDbPathOnServer(session, server, path, buffer, &target);
        status != ZKSUCCESS)
        return status;
    uint16_t options = 0;
    if ((flags & ZKDBCREATEF_SET_MAX_SIZE) != 0) {
        options |= VDB_CREATE_MAX_SIZE;
        // The size option replaces the class derived above, though dbClass must still be in range.
        platformClass = 0;
    }
    if ((flags & kEncryptionBits) != 0) options |= VDB_CREATE_ENCRYPT;
    const auto maxSize = static_cast<uint16_t>(session->options.maxDbSize);
    VSTATUS status = VSFDbCreateExtended(target, platformClass,
                                         (flags & ZKDBCREATEF_OVERWRITE) != 0 ? VTRUE : VFALSE,
                                         options, encryptionStrength(flags), maxSize);
    // Nothing was created: an existing file stays as it was.
    if (VERR(status) == VERR_EXISTS) return ZKFAIL_DUPLICATE;
    if (status != VNOERROR) return VERR(status);

    ScopedDb created;
    uint32_t kept = ZKSUCCESS;
    status = created.open(target);
    if (status == VNOERROR)
        status =
            fillNewDatabase(created.get(), templ.get(), flags, title, categories, parts, &kept);
    // Closed before the delete below, which works on the same file by its path.
    created.close();
    templ.close();
    if (status != VNOERROR) {
        // Only what this call created is removed.
        VSFDbDelete(target);
        return VERR(status);
    }
    // Not always success: a default view that could not be made is reported here although the
    // database exists.
    return kept;
}

// The information text of a copy: the source's or the destination's, retitled when asked.
void copyInfo(VHANDLE source, VHANDLE destination, uint32_t flags, const char *title) {
    char info[VDB_INFO_SIZE] = {};
    // Without the flag the destination keeps its own text, and only its title can change.
    const VHANDLE from = (flags & ZKDBCOPYF_DBINFO) != 0 ? source : destination;
    // The copy still succeeds when the text cannot be read; the destination then keeps the one it
    // has.
    if (VSFDbInfoGet(from, info) != VNOERROR) return;
    if (title != nullptr) VSFDbInfoModify(info, VDB_INFO_TITLE, title);
    storeInfo(destination, info);
}

// The title with the source's other parts must fit the information text.
uint32_t checkCopyTitle(VHANDLE source, const char *title) {
    char info[VDB_INFO_SIZE] = {};
    if (const VSTATUS status = VSFDbInfoGet(source, info); status != VNOERROR) return VERR(status);
    // Starts with the new title; the source's own title is left out because it will be replaced. A
    // title of 12 with categories of 5, a template name of 0 and an inherited name of 8 gives 25.
    std::size_t length = std::strlen(title);
    char part[VDB_INFO_SIZE];
    for (const uint16_t which :
         {VDB_INFO_CATEGORIES, VDB_INFO_TEMPLATE, VDB_INFO_INHERITED_TEMPLATE}) {
        VSFDbInfoParse(info, which, part, sizeof part);
        length += std::strlen(part);
    }
    return length > VDB_INFO_PARTS_MAX ? ZKFAIL_OVERFLOW : ZKSUCCESS;
}

// Step 4 of copy: the destination opened, or made when missing and asked for.
uint32_t openDestination(const char *target, uint32_t flags, uint16_t noteClasses,
                         ScopedDb &destination) {
    // Tries to open first, so an existing destination is used as it is and gets no new view or ACL
    // here.
    VSTATUS status = destination.open(target);
    if (status == VNOERROR) return ZKSUCCESS;
    // Only a missing file may lead to creation; any other failure is reported, since the file may
    // well exist.
    if (!missingFile(status)) return VERR(status);
    if ((flags & ZKDBCOPYF_CREATE) == 0) return ZKFAIL_INVALID_DATABASE;
    const uint16_t options = (flags & kEncryptionBits) != 0 ? VDB_CREATE_ENCRYPT : 0;
    // Overwriting is off, so a file that appears after the failed open is not replaced.
    status = VSFDbCreateExtended(target, VDB_CLASS_DATABASE, VFALSE, options,
                                 encryptionStrength(flags), 0);
    if (status != VNOERROR) return VERR(status);
    if ((status = destination.open(target)) != VNOERROR) {
        // The file was made by this call, so it is removed again when it cannot be opened.
        VSFDbDelete(target);
        return VERR(status);
    }
    // When views are among the classes to copy, they come from the source and no default view is
    // made.
    if ((noteClasses & VNOTE_CLASS_VIEW) == 0) {
        if (const uint32_t made = ZKIDbCreateDefaultView(destination.get()); made != ZKSUCCESS)
            return made;
    }
    // The same for the ACL: a new one is stored only if the source's will not be copied later.
    if ((flags & ZKDBCOPYF_ACL) == 0) {
        if ((status = storeNewAcl(destination.get())) != VNOERROR) return VERR(status);
    }
    return ZKSUCCESS;
}

// Resolves both paths, opens the source and checks the title before the destination is opened or
// created. Notes, information text, ACL and replica information then follow in that order, and
// steps already done stay done when a later one fails.
uint32_t copyDatabase(SESSION *session, const char *sourceServer, const char *sourcePath,
                      const char *targetServer, const char *targetPath, const char *title,
                      uint32_t flags, uint16_t noteClasses, const ZKDATETIME *since) {
    if (noneIfEmpty(sourcePath) == nullptr || noneIfEmpty(targetPath) == nullptr)
        return ZKFAIL_NULL_PARAMETER;
    title = noneIfEmpty(title);
    // Two buffers, because both paths are needed at the same time.
    char sourceBuffer[ZKMAXLEN_FILEPATH], targetBuffer[ZKMAXLEN_FILEPATH];
    const char *from = nullptr;
    const char *to = nullptr;
    uint32_t result = ZKIDbPathOnServer(session, sourceServer, sourcePath, sourceBuffer, &from);
    if (result == ZKSUCCESS)
        result = ZKIDbPathOnServer(session, targetServer, targetPath, targetBuffer, &to);
    if (result != ZKSUCCESS) return result;
    ScopedDb source;
    if (const VSTATUS status = source.open(from); status != VNOERROR)
        return missingFile(status) ? ZKFAIL_INVALID_DATABASE : VERR(status);
    // Needed only when the source's text is taken over, since the new title then has to share the
    // space with the source's other parts.
    if ((flags & ZKDBCOPYF_DBINFO) != 0 && title != nullptr) {
        if ((result = checkCopyTitle(source.get(), title)) != ZKSUCCESS) return result;
    }
    ScopedDb destination;
    if ((result = openDestination(to, flags, noteClasses, destination)) != ZKSUCCESS) return result;
    TIMEDATE from_{};
    // The caller's date is taken over byte by byte, so ZKDATETIME must keep the layout of
    // TIMEDATE.
    if (since != nullptr)
        std::memcpy(&from_, since, sizeof from_);
    else
        TimeConstant(VTIME_CONST_WILDCARD, &from_);
    VSTATUS status = VNOERROR;
    // With no note classes the notes are skipped, but the text, ACL and replica steps still run.
    if (noteClasses != 0) status = VSFDbCopy(source.get(), destination.get(), from_, noteClasses);
    if (status != VNOERROR) return VERR(status);
    if ((flags & ZKDBCOPYF_DBINFO) != 0 || title != nullptr)
        copyInfo(source.get(), destination.get(), flags, title);
    // Replaces the ACL of an existing destination as well, not just that of a new one.
    if ((flags & ZKDBCOPYF_ACL) != 0 &&
        (status = VSFDbCopyACL(source.get(), destination.get())) != VNOERROR)
        return VERR(status);
    if ((flags & ZKDBCOPYF_REPLICA) != 0) {
        // A destination that should be a replica and is not is a failure the caller must see.
        DBREPLICAINFO replication{};
        status = VSFDbReplicaInfoGet(source.get(), &replication);
        // Writes the source's whole replica information, its replica id included, which is what
        // makes the two databases replicas.
        if (status == VNOERROR) status = VSFDbReplicaInfoSet(destination.get(), &replication);
        if (status != VNOERROR) return VERR(status);
    }
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// The exported calls share one pattern: the body runs inside ZKICallBoundary, gets its session
// first, and passes its result through ZKError. A failure to enter is returned directly, as there
// is no session to work with.
ZKSTATUS ZKDatabaseCreate(const char *server, const char *path, const char *title,
                          const char *categories, const char *templateServer,
                          const char *templatePath, uint32_t dbClass, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        return ZKError(createDatabase(session, server, path, title, categories, templateServer,
                                      templatePath, dbClass, flags));
    });
}

ZKSTATUS ZKDatabaseDelete(const char *server, const char *path) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (noneIfEmpty(path) == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        char buffer[ZKMAXLEN_FILEPATH];
        const char *chosen = nullptr;
        if (const uint32_t status = ZKIDbPathOnServer(session, server, path, buffer, &chosen);
            status != ZKSUCCESS)
            return ZKError(status);
        // The path may be a network path, so unlike compacting this is not limited to the local
        // server.
        const VSTATUS status = VSFDbDelete(chosen);
        if (status == VNOERROR) return ZKSUCCESS;
        return ZKError(missingFile(status) ? ZKFAIL_INVALID_DATABASE : VERR(status));
    });
}

ZKSTATUS ZKDatabaseCopy(const char *sourceServer, const char *sourcePath, const char *targetServer,
                        const char *targetPath, const char *title, uint32_t flags,
                        uint32_t noteClasses, const ZKDATETIME *since) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // Only the low 16 bits of the note classes are passed on.
        return ZKError(copyDatabase(session, sourceServer, sourcePath, targetServer, targetPath,
                                    title, flags, static_cast<uint16_t>(noteClasses), since));
    });
}

ZKSTATUS ZKDatabaseCompact(const char *server, const char *path, uint32_t *statistics) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (noneIfEmpty(path) == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // Cleared before the work starts, so a failed compaction leaves zeros and not old numbers.
        if (statistics != nullptr) statistics[0] = statistics[1] = 0;
        // Only local files are compacted, which is why the path goes to the platform unchanged.
        if (!ZKIIsLocalServer(session, server)) return ZKError(ZKFAIL_REMOTE_SERVER);
        // The sizes are collected here and handed to the caller only on success.
        uint32_t sizes[2] = {};
        const VSTATUS status = VSFDbCompact(path, 0, sizes);
        if (status != VNOERROR)
            return ZKError(missingFile(status) ? ZKFAIL_INVALID_DATABASE : VERR(status));
        if (statistics != nullptr) std::memcpy(statistics, sizes, sizeof sizes);
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatabaseCreateFTIndex(ZKHANDLE handle, uint32_t flags, const char *stopWords,
                                 uint32_t *statistics) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        // The call object knows why the handle was not found and supplies the status.
        if (database == nullptr) return call.status();
        // The caller's array must have room for four counts.
        if (statistics != nullptr) std::memset(statistics, 0, 4 * sizeof(uint32_t));
        VFTINDEXSTATS stats{};
        // The mask lets only the bits in 0x1DE through: flags of 0x1FF arrive as 0x1DE, without
        // bits 0x01 and 0x20.
        const VSTATUS status =
            FTIndex(database->vantraHandle, flags & 0x1DE, noneIfEmpty(stopWords), &stats);
        if (status != VNOERROR) return ZKError(VERR(status));
        if (statistics != nullptr) {
            // Callers rely on this order: added, updated, deleted, bytes indexed.
            statistics[0] = stats.added;
            statistics[1] = stats.updated;
            statistics[2] = stats.deleted;
            statistics[3] = stats.bytesIndexed;
        }
        return ZKSUCCESS;
    });
}

ZKSTATUS ZKDatabaseDeleteFTIndex(ZKHANDLE handle) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKIDatabaseCall call(handle);
        const DATABASE *database = call.find();
        if (database == nullptr) return call.status();
        // Removes the index only; the database stays open under its handle.
        const VSTATUS status = FTDeleteIndex(database->vantraHandle);
        return ZKError(status == VNOERROR ? ZKSUCCESS : VERR(status));
    });
}

}  // extern "C"
