// vtool db: create, copy, list, delete and compact databases, show them (information, replica
// id, class), find their damaged notes, and let a further ID open an encrypted one.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "db_actions.h"
#include "json_out.h"
#include "prologue.h"
#include "store/damaged_notes.h"
#include "store/database.h"
#include "store/stamps.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

// Carries out the database actions of vtool, each handler taking its paths from args and returning
// an exit status. create and copy may make a new database, and from then on their failures go
// through undoCreate, which removes it again. info, class and check only read, while replica reads
// the replica record and writes it back when given an id. The handlers chain library calls on one
// status, st, so that the first failure ends the chain and is the one reported. The list, delete,
// compact and add-id handlers come from db_actions.h.
const char kUsage[] =
    "usage: vtool db create PATH [--title TEXT] [--class CLASS] [--force] [--encrypt [1-3]]\n"
    "       vtool db copy SOURCE DESTINATION [--classes MASK]\n"
    "       vtool db info PATH\n"
    "       vtool db replica PATH [ID | new]\n"
    "       vtool db class PATH\n"
    "       vtool db check PATH\n"
    "       vtool db list [DIRECTORY]\n"
    "       vtool db delete PATH\n"
    "       vtool db compact PATH\n"
    "       vtool db add-id PATH NAME\n"
    "PATH is relative to the data directory (the settings variable Directory) or absolute.\n"
    "create   makes an empty database (\".vsf\") or template (\".vtf\"); CLASS is 0xFF00-0xFF0C\n"
    "         (default: by the extension); --force replaces a database no one has open;\n"
    "         --encrypt encrypts it for the ID in use (strength 1-3, default 3). Its ACL makes\n"
    "         the ID in use Manager and gives everyone else No Access (without an ID in use,\n"
    "         everyone is Manager); \"vtool acl add\" lets others in.\n"
    "copy     copies the notes of SOURCE whose class is in MASK (default 0x7FFF: all) into\n"
    "         DESTINATION, creating it (with SOURCE's information and replica settings, so it\n"
    "         becomes a replica) when it does not exist.\n"
    "info     shows title, categories, template names, ids, class, times, size and encryption.\n"
    "replica  shows the replica id (16 hex digits), or sets it to ID or to a new one.\n"
    "class    shows the database class.\n"
    "check    lists the notes whose stored items are damaged (exit status 1 when there are\n"
    "         any); searches, indexing, copies and replication pass them over.\n"
    "list     lists the databases and templates below DIRECTORY (all of the data directory by\n"
    "         default): path and title (--json: one JSON array).\n"
    "delete   deletes the database (a Manager of it only; none that a process has open).\n"
    "compact  gives the space of deleted data back to the file system (a Manager only); prints\n"
    "         the size before and after.\n"
    "add-id   lets the ID NAME (a person or server of the address book) open the encrypted\n"
    "         database too (a Manager only).\n"
    "A copy or create that fails removes the database it was making. info takes --json.\n";

// Reads exactly 16 hex digits, the high word first. "0123456789ABCDEF" gives w[1] = 0x01234567 and
// w[0] = 0x89ABCDEF. Anything else, a 0x prefix included, gives no value. An all-zero id does pass
// here; replica refuses it.
std::optional<TIMEDATE> parseReplicaText(const char *text) {
    if (std::strlen(text) != 16) return std::nullopt;
    // The digits are checked first because strtoul would also take signs and blanks and would stop
    // quietly at a bad character. The cast is needed since isxdigit is undefined for negative char
    // values.
    for (const char *p = text; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    TIMEDATE id{};
    // Eight hex digits fit in 32 bits, so the conversion cannot overflow and the cast loses
    // nothing.
    id.w[1] = static_cast<uint32_t>(std::strtoul(std::string(text, 8).c_str(), nullptr, 16));
    id.w[0] = static_cast<uint32_t>(std::strtoul(text + 8, nullptr, 16));
    return id;
}

// A database name the platform can make: not empty, no part longer than a file name may be.
// Gives 0, else a usage error.
int checkName(const char *path) {
    if (*path == '\0') return usageError("db", kUsage, "give a database name");
    std::size_t part = 0;
    for (const char *p = path; *p != '\0'; ++p) {
        // Counts the bytes since the last separator, of either kind. In "mail/a.vsf" the count
        // climbs to 4, drops to 0 at the slash and ends at 5. A part of 255 bytes passes and one
        // of 256 is refused.
        part = (*p == '/' || *p == '\\') ? 0 : part + 1;
        if (part > 255)
            return usageError("db", kUsage,
                              std::string("a part of \"") + path + "\" is longer than 255 bytes");
    }
    return 0;
}

// Removes a database this command made when a later step failed, so nothing half-made is left.
int undoCreate(DbHandle &db, const char *path, const char *what, VSTATUS st) {
    // The database is closed before it is deleted so that this command's own handle does not stand
    // in the way. The handle is then nulled so that db no longer refers to a closed database.
    if (db.handle != VNULLHANDLE) {
        VSFDbClose(db.handle);
        db.handle = VNULLHANDLE;
    }
    // The outcome of the delete is not reported: the user is told of the failure that led here.
    VSFDbDelete(path);
    return reportFailure("db", what, st);
}

int create(const Args &args) {
    const char *path = nullptr;
    const char *title = nullptr;
    // Stands when --class is not given and leaves the choice to the path's extension.
    uint16_t dbClass = VDB_CLASS_BY_EXTENSION;
    bool force = false;
    uint16_t options = 0, strength = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--force") == 0) {
            force = true;
        } else if (std::strcmp(args[i], "--encrypt") == 0) {
            options |= VDB_CREATE_ENCRYPT;
            // The strength is optional, so the next argument is taken only when it is a single
            // digit from 1 to 3. "--encrypt 2 a.vsf" sets strength 2, while "--encrypt a.vsf"
            // leaves it at 0 and a.vsf becomes the path. A database whose name is just such a
            // digit must therefore come before the option.
            if (i + 1 < args.size() && args[i + 1][0] != '-' && args[i + 1][1] == '\0' &&
                args[i + 1][0] >= '1' && args[i + 1][0] <= '3')
                strength = static_cast<uint16_t>(args[++i][0] - '0');
        } else if (std::strcmp(args[i], "--title") == 0 && i + 1 < args.size()) {
            title = args[++i];
        } else if (std::strcmp(args[i], "--class") == 0 && i + 1 < args.size()) {
            auto value = parseNumber(args[++i], 0xFFFF);
            // Besides the range 0xFF00 to 0xFF0C, the by-extension value may be given outright.
            // parseNumber has already limited the value to 16 bits, so the cast below keeps it
            // whole.
            if (!value ||
                (*value != VDB_CLASS_BY_EXTENSION && (*value < 0xFF00 || *value > 0xFF0C)))
                return usageError("db", kUsage,
                                  std::string("\"") + args[i] + "\" is not a database class");
            dbClass = static_cast<uint16_t>(*value);
        } else if (path == nullptr && (args[i][0] != '-' || args[i][1] == '\0')) {
            path = args[i];
        } else {
            return usageError("db", kUsage, std::string("unknown argument ") + args[i]);
        }
    }
    if (path == nullptr) return usageError("db", kUsage);
    // Checked before the library is asked to make anything, so a bad name leaves no trace.
    if (int rc = checkName(path)) return rc;
    VSTATUS st = VSFDbCreateExtended(path, dbClass, force ? VTRUE : VFALSE, options, strength, 0);
    // Only reported, not undone: without --force the path may hold a database that was there
    // before, and undoCreate would delete it.
    if (st != VNOERROR) return reportFailure("db", path, st);
    DbHandle db;
    // From here on the database exists by this command's doing, so each failure goes through
    // undoCreate.
    if ((st = VSFDbOpen(path, &db.handle)) != VNOERROR) return undoCreate(db, path, path, st);
    // The new database's ACL, as the library's create makes it: the ID in use is its Manager
    // and everyone else has No Access (without a named ID everyone is Manager).
    VHANDLE acl = VNULLHANDLE;
    if ((st = ACLCreate(&acl)) == VNOERROR) st = VSFDbStoreACL(db.handle, acl, 0, 1);
    // Freed on success and failure alike, before st is judged, so the early return below does not
    // leak it.
    if (acl != VNULLHANDLE) OSMemFree(acl);
    if (st != VNOERROR) return undoCreate(db, path, "storing the access control list", st);
    if (title != nullptr) {
        char info[VDB_INFO_SIZE] = "";
        // The title is first set in the empty info buffer, then the whole buffer is stored in the
        // database.
        if ((st = VSFDbInfoModify(info, VDB_INFO_TITLE, stored(title).c_str())) != VNOERROR ||
            (st = VSFDbInfoSet(db.handle, info)) != VNOERROR)
            return undoCreate(db, path, "setting the title", st);
    }
    std::printf("created %s\n", path);
    return 0;
}

int copy(const Args &args) {
    std::vector<const char *> paths;
    uint16_t classes = VNOTE_CLASS_ALL;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--classes") == 0 && i + 1 < args.size()) {
            // The limit is the full mask, 0x7FFF, so a value with a higher bit set is refused.
            auto value = parseNumber(args[++i], 0x7FFF);
            if (!value)
                return usageError("db", kUsage,
                                  std::string("\"") + args[i] + "\" is not a note class mask");
            classes = static_cast<uint16_t>(*value);
        } else if (args[i][0] != '-') {
            paths.push_back(args[i]);
        } else {
            return usageError("db", kUsage, std::string("unknown argument ") + args[i]);
        }
    }
    // The argument limits alone do not ensure two paths: "copy a.vsf --classes 1" has three
    // arguments but no destination.
    if (paths.size() != 2) return usageError("db", kUsage);
    if (int rc = checkName(paths[1])) return rc;
    DbHandle source, destination;
    VSTATUS st = VSFDbOpen(paths[0], &source.handle);
    if (st != VNOERROR) return reportFailure("db", paths[0], st);
    // Opening is also the test for existence. Only the error VERR_NOEXIST leads to a create; any
    // other failure, such as a refused open, is reported and nothing is made.
    st = VSFDbOpen(paths[1], &destination.handle);
    // VERR reduces the status to its error code for the comparison. The answer is kept because st
    // is overwritten below and the failure path of the copy still needs it.
    const bool created = VERR(st) == VERR_NOEXIST;
    if (created) {
        // A new destination becomes a replica: same information and replication settings.
        char info[VDB_INFO_SIZE] = "";
        DBREPLICAINFO replica{};
        // A failed create has left nothing of this command's to remove, so it is reported without
        // undoCreate.
        if ((st = VSFDbCreate(paths[1], VDB_CLASS_BY_EXTENSION, VFALSE)) != VNOERROR)
            return reportFailure("db", paths[1], st);
        // The information and replica settings are in place before any note is copied. If one of
        // these steps fails, the new destination is deleted again.
        if ((st = VSFDbOpen(paths[1], &destination.handle)) != VNOERROR ||
            (st = VSFDbInfoGet(source.handle, info)) != VNOERROR ||
            (st = VSFDbInfoSet(destination.handle, info)) != VNOERROR ||
            (st = VSFDbReplicaInfoGet(source.handle, &replica)) != VNOERROR ||
            (st = VSFDbReplicaInfoSet(destination.handle, &replica)) != VNOERROR)
            return undoCreate(destination, paths[1], paths[1], st);
    } else if (st != VNOERROR) {
        return reportFailure("db", paths[1], st);
    }
    TIMEDATE all{};
    // The wildcard time sets no lower limit, so notes are copied whatever their age and only the
    // class mask narrows the choice.
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    // Only a destination made by this run is deleted on failure. One that existed before holds the
    // user's own notes and stays.
    if ((st = VSFDbCopy(source.handle, destination.handle, all, classes)) != VNOERROR)
        return created ? undoCreate(destination, paths[1], "copying the notes", st)
                       : reportFailure("db", "copying the notes", st);
    std::printf("copied %s to %s\n", paths[0], paths[1]);
    return 0;
}

int info(const Args &args) {
    const char *path = args[0];
    DbHandle db;
    if (int rc = openDb("db", path, db)) return rc;
    VSTATUS st = VNOERROR;
    uint16_t mode = 0;
    VSFDbModeGet(db.handle, &mode);
    // A path may also open as a directory, which has no title, ids or class to show, so it is
    // answered here before the database calls.
    if (mode == VDB_MODE_DIRECTORY) {
        if (jsonOutput())
            Json().object().field("path", path).key("directory").boolean(true).end().print();
        else
            std::printf("%s is a directory\n", path);
        return 0;
    }
    char text[VDB_INFO_SIZE] = "";
    if ((st = VSFDbInfoGet(db.handle, text)) != VNOERROR) return reportFailure("db", path, st);
    // The order matters: the index of a label is also the part number given to VSFDbInfoParse, and
    // it doubles as the JSON field name.
    const char *labels[] = {"title", "categories", "template", "inherits"};
    std::string parts[4];
    for (uint16_t part = 0; part < 4; ++part) {
        char value[VDB_INFO_SIZE] = "";
        VSFDbInfoParse(text, part, value, sizeof value);
        parts[part] = shown(value);
    }
    DBREPLICAINFO replica{};
    TIMEDATE dbId{}, data{}, design{};
    uint16_t dbClass = 0, build = 0;
    uint32_t allocated = 0, freeBytes = 0;
    VDBENCRYPTIONINFO encryption{};
    // All the values are read before anything is printed, so a failure gives an error and no
    // half-finished listing.
    if ((st = VSFDbReplicaInfoGet(db.handle, &replica)) != VNOERROR ||
        (st = VSFDbIDGet(db.handle, &dbId)) != VNOERROR ||
        (st = VSFDbClassGet(db.handle, &dbClass)) != VNOERROR ||
        (st = VSFDbModifiedTime(db.handle, &data, &design)) != VNOERROR ||
        (st = VSFDbSpaceUsage(db.handle, &allocated, &freeBytes)) != VNOERROR ||
        (st = VSFDbGetBuildVersion(db.handle, &build)) != VNOERROR ||
        (st = VSFDbEncryptionInfo(db.handle, &encryption)) != VNOERROR)
        return reportFailure("db", path, st);
    if (jsonOutput()) {
        Json json;
        json.object();
        for (int part = 0; part < 4; ++part) json.field(labels[part], parts[part]);
        json.field("replicaId", replicaText(replica.id))
            .fieldInt("replicaFlags", replica.flags)
            .fieldInt("cutoffDays", replica.cutoffInterval)
            .field("databaseId", replicaText(dbId));
        // The database id is also the time of its creation, so the same value is written once as
        // an id and once as a date.
        isoField(json, "created", dbId).fieldInt("class", dbClass);
        isoField(json, "dataModified", data);
        isoField(json, "designModified", design)
            .fieldInt("allocated", allocated)
            .fieldInt("free", freeBytes)
            .fieldInt("build", build)
            .fieldInt("encryptionStrength", encryption.strength)
            .fieldInt("encryptionIds", encryption.idCount)
            .end()
            .print();
        return 0;
    }
    // The width 11 is that of the longest label, "database id", so the values line up.
    for (int part = 0; part < 4; ++part)
        std::printf("%-11s %s\n", labels[part], parts[part].c_str());
    std::printf("%-11s %s (flags 0x%04X, cutoff %u days)\n", "replica id",
                replicaText(replica.id).c_str(), replica.flags, replica.cutoffInterval);
    std::printf("%-11s %s (created %s)\n", "database id", replicaText(dbId).c_str(),
                stampText(dbId).c_str());
    std::printf("%-11s 0x%04X\n", "class", dbClass);
    std::printf("%-11s %s\n", "data", stampText(data).c_str());
    std::printf("%-11s %s\n", "design", stampText(design).c_str());
    std::printf("%-11s %" PRIu32 " bytes, %" PRIu32 " free\n", "size", allocated, freeBytes);
    std::printf("%-11s %u\n", "build", build);
    // The text form gives strength and ID count only for an encrypted database. The JSON form
    // writes both fields in either case.
    if (encryption.encrypted != 0)
        std::printf("%-11s strength %u, key sealed for %u ID%s\n", "encrypted", encryption.strength,
                    encryption.idCount, encryption.idCount == 1 ? "" : "s");
    else
        std::printf("%-11s no\n", "encrypted");
    return 0;
}

int replica(const Args &args) {
    std::optional<TIMEDATE> id;
    if (args.size() == 2) {
        // The word new asks for a fresh id. It is wrapped in an optional so that both branches
        // have the same type.
        id = std::strcmp(args[1], "new") == 0 ? std::optional(vantra::store::newReplicaId())
                                              : parseReplicaText(args[1]);
        // An all-zero id is no id: every database without one would count as its replica.
        if (!id || (id->w[0] == 0 && id->w[1] == 0))
            return usageError("db", kUsage,
                              std::string("\"") + args[1] +
                                  "\" is not a replica id (16 hex digits, not all zero)");
    }
    // Opened only after the id has been checked, so a mistyped id never touches the database.
    DbHandle db;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    DBREPLICAINFO record{};
    // The record is read even when an id is to be set: only its id is replaced, so the flags and
    // the cutoff interval are written back as they were.
    if (st == VNOERROR) st = VSFDbReplicaInfoGet(db.handle, &record);
    if (st != VNOERROR) return reportFailure("db", args[0], st);
    if (id) {
        record.id = *id;
        if ((st = VSFDbReplicaInfoSet(db.handle, &record)) != VNOERROR)
            return reportFailure("db", args[0], st);
    }
    // Prints the id now in force, whether it was just set or only looked up.
    std::printf("%s\n", replicaText(record.id).c_str());
    return 0;
}

int showClass(const Args &args) {
    DbHandle db;
    uint16_t dbClass = 0;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    if (st == VNOERROR) st = VSFDbClassGet(db.handle, &dbClass);
    if (st != VNOERROR) return reportFailure("db", args[0], st);
    std::printf("0x%04X\n", dbClass);
    return 0;
}

int check(const Args &args) {
    DbHandle db;
    VSTATUS st = VSFDbOpen(args[0], &db.handle);
    vantra::store::DbFileRef file;
    std::vector<NOTEID> damaged;
    // The damage check works on the store's own file object, so the handle is first resolved to
    // that. Each step runs only when the one before it succeeded.
    if (st == VNOERROR) st = vantra::store::findDatabaseFile(db.handle, file);
    if (st == VNOERROR) st = vantra::store::findDamagedNotes(*file.get(), damaged);
    if (st != VNOERROR) return reportFailure("db", args[0], st);
    for (NOTEID id : damaged) std::printf("note 0x%08X is damaged\n", static_cast<unsigned>(id));
    std::printf("%zu damaged note(s)\n", damaged.size());
    // Status 1 means damage was found, and a script can test for it. A check that could not be
    // carried out returns earlier, through reportFailure.
    return damaged.empty() ? 0 : 1;
}

// The two numbers are the least and the greatest count of arguments after the action word. copy
// allows 4 for two paths plus --classes and its mask. Handlers that read args[0] directly rely on
// their minimum of 1.
const Action kActions[] = {
    {"create", 1, kAnyCount, create}, {"copy", 2, 4, copy},       {"info", 1, 1, info},
    {"replica", 1, 2, replica},       {"class", 1, 1, showClass}, {"check", 1, 1, check},
    {"list", 0, 1, dbList},           {"delete", 1, 1, dbDelete}, {"compact", 1, 1, dbCompact},
    {"add-id", 2, 2, dbAddId},
};

}  // namespace

int cmdDb(int argc, char **argv) {
    return runActions("db", kUsage, kActions, argc, argv);
}

}  // namespace vtool
