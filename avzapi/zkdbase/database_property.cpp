// Database properties (ZKDatabaseGetProperty, ZKDatabaseSetProperty): the record's own options,
// and the database's identity, information text, default form and view, replication settings
// and statistics read from or written to the platform.
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vfulltext.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkdbase/database.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/properties/property_values.h"
#include "zktext/kmbcs_split.h"

namespace {

// The information text's four parts hold at most this many characters together.
constexpr std::size_t kInfoPartsMax = VDB_INFO_PARTS_MAX;
// These limits leave out the closing NUL, so a caller's buffer needs one byte more: 128 for the
// server, 256 for the path.
constexpr std::size_t kServerMax = 127;
constexpr std::size_t kPathMax = 255;
constexpr std::size_t kTitleMax = 129;
constexpr std::size_t kOldTitleMax = 65;  // callers older than 0x20306

// This mask, the next one and kPriorityBits share no bit, which lets three property codes live in
// the one 16-bit flags word of the replication record without disturbing each other.
constexpr uint32_t kDatabaseFlagsMask = 0x0C60;     // ZKDATABASEF_ bits
constexpr uint32_t kReplicationFlagsMask = 0x0294;  // ZKDBREPLF_ bits
constexpr uint16_t kPriorityBits = 0xC000;

// Copied as bytes because the caller's buffer need not be aligned for a TIMEDATE.
void putStamp(void *value, const TIMEDATE &stamp) {
    std::memcpy(value, &stamp, sizeof stamp);
}

// At most `maximum` characters and a NUL, never ending inside a multi-byte character.
void putText(void *value, const char *text, std::size_t maximum) {
    ZKICopyTextCut(static_cast<char *>(value), text, static_cast<uint32_t>(maximum));
}

// The record's field behind an option code; null for other codes.
uint32_t *optionField(DATABASE *database, uint32_t code) {
    ZKIDBOPTIONS &options = database->options;
    switch (code) {
        case ZKDATABASE_SUMMARY_LIMIT:
            return &options.summaryLimit;
        case ZKDATABASE_DELAY_COMMIT:
            return &options.delayCommit;
        case ZKDATABASE_STRICT_BIND:
            return &options.strictBind;
        case ZKDATABASE_FETCH_DESIGN_FORMULA:
            return &options.fetchDesignFormula;
        case ZKDATABASE_DOCOPEN_DESIGN:
            return &options.docOpenDesign;
        case ZKDATABASE_VIEW_CACHE_ROWS:
            return &options.viewCacheRows;
        case ZKDATABASE_READ_SUBFORM_FIELDS:
            return &options.readSubformFields;
        case ZKDATABASE_STRICT_BIND_COMPUTE:
            return &options.strictBindCompute;
        default:
            return nullptr;
    }
}

// The range test relies on the codes from ZKDATABASE_CLASS to ZKDATABASE_FT_LAST_INDEXED being
// consecutive, so a writable code must not be placed between them.
bool isReadOnly(uint32_t code) {
    return code == ZKDATABASE_SERVER || code == ZKDATABASE_PATH ||
           (code >= ZKDATABASE_CLASS && code <= ZKDATABASE_FT_LAST_INDEXED) ||
           code == ZKDATABASE_BUILD;
}

// Codes newer than the caller's interface version are unknown to it.
bool isKnown(uint32_t code, uint32_t interfaceVersion) {
    // Relies on codes being numbered in the order they were introduced. A caller at 0x40100 gets
    // ZKDATABASE_BUILD but not the higher ZKDATABASE_STRICT_BIND_COMPUTE, which needs 0x40106. A
    // code added at the end needs the upper bound moved and a gate of its own.
    if (code < ZKDATABASE_SUMMARY_LIMIT || code > ZKDATABASE_STRICT_BIND_COMPUTE) return false;
    if (interfaceVersion < 0x40000 && code > ZKDATABASE_VIEW_CACHE_ROWS) return false;
    return !(interfaceVersion < 0x40106 && code > ZKDATABASE_BUILD);
}

// The part of the information text behind codes 8 to 11.
uint16_t infoPart(uint32_t code) {
    // Works because the property codes and the platform's part numbers run in the same order: code
    // 8 gives part 0, code 11 gives part 3.
    return static_cast<uint16_t>(code - ZKDATABASE_TITLE);
}

// Fetches the joined text with its parts still together; VSFDbInfoParse takes them apart. The
// buffer is emptied first so that it starts as a valid string.
uint32_t readInfo(const DATABASE *database, char *info) {
    info[0] = '\0';
    const VSTATUS status = VSFDbInfoGet(database->vantraHandle, info);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t getInfoPart(SESSION *session, const DATABASE *database, uint32_t code, void *value) {
    // Emptied before the read, so a failure leaves the caller an empty text instead of old buffer
    // contents.
    static_cast<char *>(value)[0] = '\0';
    char *info = session->scratch;
    if (const uint32_t status = readInfo(database, info); status != ZKSUCCESS) return status;
    char part[kInfoPartsMax + 1];
    VSFDbInfoParse(info, infoPart(code), part, sizeof part);
    putText(value, part, kInfoPartsMax);
    return ZKSUCCESS;
}

// Answers the codes kept in the replication record. A value is written even when the record cannot
// be read: it is then worked out from a zeroed record and the error is returned with it.
uint32_t getReplication(const DATABASE *database, uint32_t code, void *value) {
    DBREPLICAINFO replication{};
    const VSTATUS status = VSFDbReplicaInfoGet(database->vantraHandle, &replication);
    // Cleared again after a failure, so nothing the failed call may have filled in reaches the
    // caller.
    if (status != VNOERROR) replication = DBREPLICAINFO{};
    const uint32_t flags = replication.flags;
    switch (code) {
        case ZKDATABASE_FLAGS:
            ZKIPutNumber(value, flags & kDatabaseFlagsMask);
            break;
        case ZKDATABASE_REPLICA_ID:
            putStamp(value, replication.id);
            break;
        case ZKDATABASE_CUTOFF_INTERVAL:
            ZKIPutNumber(value, replication.cutoffInterval);
            break;
        case ZKDATABASE_REPLICA_PRIORITY:
            // The two stored bits are the property value less one, modulo 4: stored 0, 1, 2 read
            // as 1, 2, 3, and stored 3 reads as (3 + 1) & 3 = 0. setReplication does the reverse.
            ZKIPutNumber(value, ((flags >> VDB_REPL_PRIORITY_SHIFT) + 1) & 3);
            break;
        default:
            ZKIPutNumber(value, flags & kReplicationFlagsMask);
            break;
    }
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t getPlatformStamp(const DATABASE *database, uint32_t code, void *value) {
    TIMEDATE data{};
    TIMEDATE design{};
    VSTATUS status = VNOERROR;
    // The index time lands in the data stamp, so the choice below needs to single out only the
    // design code.
    if (code == ZKDATABASE_FT_LAST_INDEXED)
        status = FTGetLastIndexTime(database->vantraHandle, &data);
    else
        status = VSFDbModifiedTime(database->vantraHandle, &data, &design);
    // After a failure the caller receives a zero stamp along with the error.
    if (status != VNOERROR) data = design = TIMEDATE{};
    putStamp(value, code == ZKDATABASE_DESIGN_MODIFIED ? design : data);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t getSpace(const DATABASE *database, uint32_t code, void *value) {
    uint32_t allocated = 0;
    uint32_t unused = 0;
    const VSTATUS status = VSFDbSpaceUsage(database->vantraHandle, &allocated, &unused);
    // Both sizes come from one platform call; when it fails the caller gets 0 and the error.
    if (status != VNOERROR) allocated = unused = 0;
    ZKIPutNumber(value, code == ZKDATABASE_SPACE_ALLOCATED ? allocated : unused);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t getProperty(SESSION *session, DATABASE *database, uint32_t code, void *value) {
    // The record's own options are answered first and need no platform call.
    if (const uint32_t *field = optionField(database, code); field != nullptr) {
        ZKIPutNumber(value, *field);
        return ZKSUCCESS;
    }
    const DBINFO *dbInfo = database->dbInfo;
    switch (code) {
        case ZKDATABASE_SERVER:
            putText(value, dbInfo->server != nullptr ? dbInfo->server : "", kServerMax);
            return ZKSUCCESS;
        case ZKDATABASE_PATH:
            putText(value, dbInfo->path, kPathMax);
            return ZKSUCCESS;
        // The title comes from the DBINFO shared within the session, not from the platform, so a
        // title set through setInfoPart does not show here at once. The other three parts are read
        // afresh.
        case ZKDATABASE_TITLE:
            // An older caller gets at most 65 characters and a NUL, so a buffer of 66 bytes is not
            // overrun.
            putText(value, dbInfo->title,
                    session->interfaceVersion < 0x20306 ? kOldTitleMax : kTitleMax);
            return ZKSUCCESS;
        case ZKDATABASE_CATEGORIES:
        case ZKDATABASE_TEMPLATE_NAME:
        case ZKDATABASE_DESIGN_TEMPLATE_NAME:
            return getInfoPart(session, database, code, value);
        case ZKDATABASE_DEFAULT_FORM:
        case ZKDATABASE_DEFAULT_VIEW: {
            // No default is the value 0, not a failure.
            NOTEID id = 0;
            const uint16_t classIndex =
                VNOTE_CLASS_DEFAULT |
                (code == ZKDATABASE_DEFAULT_FORM ? VNOTE_CLASS_FORM : VNOTE_CLASS_VIEW);
            if (VSFDbGetSpecialNoteID(database->vantraHandle, classIndex, &id) != VNOERROR) id = 0;
            ZKIPutNumber(value, id);
            return ZKSUCCESS;
        }
        case ZKDATABASE_CLASS: {
            uint16_t dbClass = 0xFFFF;  // a failed read gives 0
            const VSTATUS status = VSFDbClassGet(database->vantraHandle, &dbClass);
            if (status != VNOERROR) dbClass = 0xFFFF;
            // The low byte of the class plus one: 0xFF01 gives 0xFF02 & 0xFF = 2. The failure
            // value 0xFFFF gives 0x10000 & 0xFF = 0, which is why it was chosen.
            ZKIPutNumber(value, (dbClass + 1u) & 0xFFu);
            return status == VNOERROR ? ZKSUCCESS : VERR(status);
        }
        case ZKDATABASE_ID:
        // Identity and creation time are one and the same stamp, held in the DBINFO.
        case ZKDATABASE_CREATED:
            putStamp(value, dbInfo->dbId);
            return ZKSUCCESS;
        case ZKDATABASE_DATA_MODIFIED:
        case ZKDATABASE_DESIGN_MODIFIED:
        case ZKDATABASE_FT_LAST_INDEXED:
            return getPlatformStamp(database, code, value);
        case ZKDATABASE_SPACE_ALLOCATED:
        case ZKDATABASE_SPACE_UNUSED:
            return getSpace(database, code, value);
        case ZKDATABASE_FT_INDEXED: {
            // Only the status matters here. A missing index is an ordinary answer, 0, whereas
            // ZKDATABASE_FT_LAST_INDEXED returns the same status as an error.
            TIMEDATE ignored{};
            const VSTATUS status = FTGetLastIndexTime(database->vantraHandle, &ignored);
            ZKIPutNumber(value, status == VERR_FT_NOT_INDEXED ? 0 : 1);
            return ZKSUCCESS;
        }
        case ZKDATABASE_STORED_FORMS: {
            // A database whose icon note cannot be read says nothing of its own: stored forms
            // count as not allowed.
            uint32_t allowed = 0;
            // The first argument picks the direction: 1 reads the setting into allowed, and
            // setProperty passes 2 to write it.
            if (ZKIDbTranslateStoredForm(1, &allowed, database->vantraHandle) != ZKSUCCESS)
                allowed = 0;
            ZKIPutNumber(value, allowed);
            return ZKSUCCESS;
        }
        case ZKDATABASE_BUILD:
            ZKIPutNumber(value, database->build);
            return ZKSUCCESS;
        default:
            // The replication record's codes 14 to 18.
            return getReplication(database, code, value);
    }
}

// Replaces one part of the information text by reading the whole, changing it in the scratch
// buffer and storing it back. The length check comes before the change, so a text that is too long
// leaves the database as it was.
uint32_t setInfoPart(SESSION *session, const DATABASE *database, uint32_t code, const char *text) {
    char *info = session->scratch;
    if (const uint32_t status = readInfo(database, info); status != ZKSUCCESS) return status;
    // Adds the new text to the three parts that stay. With a title of 100, a template name of 3
    // and no design template, categories of 24 make 127 and fit; 25 make 128 and are refused.
    std::size_t total = std::strlen(text);
    for (uint16_t part = VDB_INFO_TITLE; part <= VDB_INFO_INHERITED_TEMPLATE; ++part) {
        // The old text of this part is about to be replaced, so it does not count towards the
        // limit.
        if (part == infoPart(code)) continue;
        char kept[kInfoPartsMax + 1];
        VSFDbInfoParse(info, part, kept, sizeof kept);
        total += std::strlen(kept);
    }
    if (total > kInfoPartsMax) return ZKFAIL_OVERFLOW;
    VSTATUS status = VSFDbInfoModify(info, infoPart(code), text);
    if (status == VNOERROR) status = VSFDbInfoSet(database->vantraHandle, info);
    if (status != VNOERROR) return VERR(status);
    // The icon note holds the same text and is brought into line last, from the buffer just
    // stored.
    return ZKIDbRefreshIconInfo(database->vantraHandle, info);
}

// Moves the default bit of a class (VNOTE_CLASS_FORM or VNOTE_CLASS_VIEW) to the note `newId`
// (0: no default). A note that cannot be opened or is not of that class is refused with
// `wrongKind` and every note stays as it was.
uint32_t setDefaultNote(const DATABASE *database, uint16_t noteClass, NOTEID newId,
                        uint32_t wrongKind) {
    const VHANDLE db = database->vantraHandle;
    NOTEID currentId = 0;
    if (VSFDbGetSpecialNoteID(db, VNOTE_CLASS_DEFAULT | noteClass, &currentId) != VNOERROR)
        currentId = 0;
    // With the same note, the steps below would open it twice, once to clear the bit and once to
    // set it. When no default exists and 0 is asked for, neither note is opened and the call ends
    // in success.
    if (currentId != 0 && currentId == newId) return ZKSUCCESS;

    VHANDLE current = 0;
    if (currentId != 0) {
        if (const VSTATUS status = VSFNoteOpen(db, currentId, 0, &current); status != VNOERROR)
            return VERR(status);
        // Writes the plain class, without VNOTE_CLASS_DEFAULT, to the open note; the database sees
        // it at the update further down.
        VSFNoteSetInfo(current, VNOTE_INFO_CLASS, &noteClass);
    }
    VHANDLE chosen = 0;
    if (newId != 0) {
        uint16_t chosenClass = 0;
        // The order matters: the class is read only from a note that opened. The last test looks
        // for the class bit instead of comparing whole values, so further bits in the note's class
        // do not get it refused.
        const bool fits = VSFNoteOpen(db, newId, 0, &chosen) == VNOERROR &&
                          VSFNoteGetInfo(chosen, VNOTE_INFO_CLASS, &chosenClass) == VNOERROR &&
                          (chosenClass & noteClass) != 0;
        if (!fits) {
            if (chosen != 0) VSFNoteClose(chosen);
            if (current != 0) VSFNoteClose(current);
            return wrongKind;
        }
        const uint16_t defaultClass = VNOTE_CLASS_DEFAULT | noteClass;
        VSFNoteSetInfo(chosen, VNOTE_INFO_CLASS, &defaultClass);
    }
    VSTATUS status = VNOERROR;
    // The old default is stored first, and the new one only if that worked, so two notes do not
    // end up marked as default for one class. Both handles are closed whatever the updates return.
    if (current != 0) {
        status = VSFNoteUpdate(current, 0);
        VSFNoteClose(current);
    }
    if (chosen != 0) {
        if (status == VNOERROR) status = VSFNoteUpdate(chosen, 0);
        VSFNoteClose(chosen);
    }
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Reads the whole replication record, changes one setting and writes everything back, so the
// settings not named by the code are carried over. A record that cannot be read is not written.
uint32_t setReplication(const DATABASE *database, uint32_t code, const void *value) {
    DBREPLICAINFO replication{};
    VSTATUS status = VSFDbReplicaInfoGet(database->vantraHandle, &replication);
    if (status != VNOERROR) return VERR(status);
    const uint32_t number = ZKIGetNumber(value);
    switch (code) {
        case ZKDATABASE_FLAGS:
            // Bits outside the mask are kept from the record and ignored in the caller's number:
            // 0xFFFF sets 0x0C60 and nothing more.
            replication.flags = static_cast<uint16_t>((replication.flags & ~kDatabaseFlagsMask) |
                                                      (number & kDatabaseFlagsMask));
            break;
        case ZKDATABASE_REPLICA_ID:
            std::memcpy(&replication.id, value, sizeof replication.id);
            break;
        case ZKDATABASE_CUTOFF_INTERVAL:
            replication.cutoffInterval = static_cast<uint16_t>(number);
            break;
        case ZKDATABASE_REPLICA_PRIORITY:
            // Undoes the mapping in getReplication. 3 is stored as 2, giving 0x8000; 0 wraps round
            // to all ones, is cut to 3 and gives 0xC000.
            replication.flags =
                static_cast<uint16_t>((replication.flags & ~kPriorityBits) |
                                      (((number - 1) & 3) << VDB_REPL_PRIORITY_SHIFT));
            break;
        default:
            replication.flags = static_cast<uint16_t>((replication.flags & ~kReplicationFlagsMask) |
                                                      (number & kReplicationFlagsMask));
            break;
    }
    status = VSFDbReplicaInfoSet(database->vantraHandle, &replication);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

// Expects a code that findProperty has passed, so unknown and read-only codes do not arrive here.
uint32_t setProperty(SESSION *session, DATABASE *database, uint32_t code, const void *value) {
    // Texts may be shorter than a number: the value is read as one only for number codes.
    const auto number = [value] { return ZKIGetNumber(value); };
    switch (code) {
        case ZKDATABASE_SUMMARY_LIMIT:
            // Checked before the store, so a refused limit leaves the previous one in force.
            if (number() > ZKMAXLEN_SUMMARY_DATA) return ZKFAIL_OVERFLOW;
            database->options.summaryLimit = number();
            return ZKSUCCESS;
        case ZKDATABASE_VIEW_CACHE_ROWS:
            // The cache holds at least one row: 0 is stored as 1, and reads back as 1.
            database->options.viewCacheRows = number() != 0 ? number() : 1;
            return ZKSUCCESS;
        case ZKDATABASE_TITLE:
        case ZKDATABASE_CATEGORIES:
        case ZKDATABASE_TEMPLATE_NAME:
        case ZKDATABASE_DESIGN_TEMPLATE_NAME:
            return setInfoPart(session, database, code, static_cast<const char *>(value));
        case ZKDATABASE_DEFAULT_FORM:
            return setDefaultNote(database, VNOTE_CLASS_FORM, number(), ZKFAIL_INVALID_FORM);
        case ZKDATABASE_DEFAULT_VIEW:
            return setDefaultNote(database, VNOTE_CLASS_VIEW, number(), ZKFAIL_INVALID_VIEW);
        case ZKDATABASE_FLAGS:
        case ZKDATABASE_REPLICA_ID:
        case ZKDATABASE_CUTOFF_INTERVAL:
        case ZKDATABASE_REPLICA_PRIORITY:
        case ZKDATABASE_REPLICA_FLAGS:
            return setReplication(database, code, value);
        case ZKDATABASE_STORED_FORMS: {
            // The call takes the setting through a pointer, hence the local copy of the caller's
            // number.
            uint32_t allowed = number();
            return ZKIDbTranslateStoredForm(2, &allowed, database->vantraHandle);
        }
        default:
            // The remaining writable codes are the record's flags.
            *optionField(database, code) = number() != 0 ? 1 : 0;
            return ZKSUCCESS;
    }
}

// The common steps of both calls: the record, then the code's checks.
uint32_t findProperty(ZKHANDLE handle, uint32_t code, const void *value, bool writing,
                      SESSION **session, DATABASE **database) {
    // This status goes back as it is; the refusals found here are passed through ZKError first.
    // Callers can therefore return the result of findProperty unchanged.
    if (const uint32_t status = ZKIEnterCallWithHandle(handle, session); status != ZKSUCCESS)
        return status;
    if (value == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    *database = ZKIFindDatabase(*session, handle);
    if (*database == nullptr) return ZKError(ZKFAIL_INVALID_DATABASE);
    // Comes before the read-only test, so a caller too old for a code is told that it is unknown,
    // even when the code could not be written anyway.
    if (!isKnown(code, (*session)->interfaceVersion)) return ZKError(ZKFAIL_INVALID_PROPERTY);
    if (writing && isReadOnly(code)) return ZKError(ZKFAIL_READONLY_PROPERTY);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKDatabaseGetProperty(ZKHANDLE handle, uint32_t code, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        DATABASE *database = nullptr;
        if (const uint32_t status = findProperty(handle, code, value, false, &session, &database);
            status != ZKSUCCESS)
            return status;
        // Success goes through ZKError as well, like a failure.
        return ZKError(getProperty(session, database, code, value));
    });
}

ZKSTATUS ZKDatabaseSetProperty(ZKHANDLE handle, uint32_t code, const void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        DATABASE *database = nullptr;
        if (const uint32_t status = findProperty(handle, code, value, true, &session, &database);
            status != ZKSUCCESS)
            return status;
        return ZKError(setProperty(session, database, code, value));
    });
}

}  // extern "C"
