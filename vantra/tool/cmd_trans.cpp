// vtool trans: save a signed transaction request of a given type, checking the items its type
// needs, and list the requests of a transaction database with their outcome.
#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "item_values.h"
#include "json_out.h"
#include "prologue.h"
#include "tool_common.h"
#include "trans_types.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

// Submits, lists and describes transaction requests, which are documents told apart from others by
// their TransType item. runActions picks a handler from the kTransActions table and gives it the
// arguments that follow the action's name. transSubmit works in two stages: it first parses and
// checks the whole request in memory, then opens the database, builds the note, signs it and saves
// it. transList walks the database's documents and filters them. transTypesList prints the same
// type table that submit checks against, and opens no database.
const char kTransUsage[] =
    "usage: vtool trans submit DB TYPE [--server SERVER] [--retry] [--attach FILE]...\n"
    "                          [NAME=TYPE:VALUE...]\n"
    "       vtool trans list DB [--status STATUS] [--type TYPE]\n"
    "       vtool trans types [TYPE]\n"
    "submit  saves a request of the transaction type TYPE in the transaction database DB, signed\n"
    "        by the ID in use (the settings' ID file) in the same save: Form \"TransactionForm\",\n"
    "        TransType, IntendedServer (SERVER, by default the settings' ServerName), Status\n"
    "        \"Pending\", RetryFailCount and RetryFailCountLeft \"0\", AllowRetry \"YES\" with\n"
    "        --retry, the items given (NAME=TYPE:VALUE as for \"vtool doc put\") and the files of\n"
    "        --attach. A request that lacks an item its type needs, or holds one of the wrong\n"
    "        kind, is refused and not saved. Prints the note id and the universal id.\n"
    "list    lists the requests (documents with a TransType): note id, type, intended server,\n"
    "        status, time processed and error message (--json: one JSON array); --status and\n"
    "        --type keep those of that status or type (any case).\n"
    "types   lists the transaction types and the items each needs, or those of TYPE.\n"
    "The transaction manager carries out the requests meant for its server (see README).\n";

// Ranges count as their single kind, so a number range satisfies a type that needs a number. Item
// types not named here count as text.
TransValue valueOf(uint16_t type) {
    switch (type) {
        case VTYPE_TEXT_LIST:
            return TransValue::TextList;
        case VTYPE_NUMBER:
        case VTYPE_NUMBER_RANGE:
            return TransValue::Number;
        case VTYPE_TIME:
        case VTYPE_TIME_RANGE:
            return TransValue::Time;
        default:
            return TransValue::Text;
    }
}

// The default stands for Time, the one value without a case of its own; a new TransValue would
// print as "time" until it gets one.
const char *transValueWord(TransValue value) {
    switch (value) {
        case TransValue::Text:
            return "text";
        case TransValue::TextList:
            return "textlist";
        case TransValue::Number:
            return "number";
        default:
            return "time";
    }
}

// Leaves exactly one item of this name: a note can hold several under one name, so the deletion
// repeats until it fails, which is how the loop ends. Then the text is appended as a summary item.
VSTATUS putTransText(VHANDLE note, const char *name, const std::string &text) {
    while (VSFItemDelete(note, name, static_cast<uint16_t>(std::strlen(name))) == VNOERROR) {
    }
    return VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                         VTYPE_TEXT, text.data(), static_cast<uint32_t>(text.size()));
}

// The name a file is attached under: the part of its path after the last '/' or '\'.
std::string attachmentName(const char *path) {
    std::string name = path;
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
        name.erase(0, slash + 1);
    return name;
}

// args[0] is the database and args[1] the type; options and items start at args[2] and may be
// mixed. All checks on the arguments come before openDb, so a refused request does not touch the
// database.
int transSubmit(const Args &args) {
    const TransType *type = findTransType(args[1]);
    if (type == nullptr) {
        std::fprintf(stderr,
                     "vtool trans: \"%s\" is no transaction type (vtool trans types lists them)\n",
                     args[1]);
        return 2;
    }
    std::string server;
    bool retry = false;
    std::vector<const char *> files;
    std::vector<ItemArg> items;
    std::vector<HeldItem> held;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // An option that takes a value but stands last fails its own test and falls through to the
        // '-' branch, where it is reported as an unknown argument.
        const bool hasValue = i + 1 < args.size();
        if (std::strcmp(args[i], "--server") == 0 && hasValue) {
            server = args[++i];
        } else if (std::strcmp(args[i], "--retry") == 0) {
            retry = true;
        } else if (std::strcmp(args[i], "--attach") == 0 && hasValue) {
            files.push_back(args[++i]);
        } else if (args[i][0] == '-') {
            return usageError("trans", kTransUsage, std::string("unknown argument ") + args[i]);
        } else {
            auto item = parseItem("trans", args[i]);
            if (!item) return 2;
            // The text is kept for plain text items alone; it stays empty for the other types. The
            // CopyFile check below reads it from the FileName item.
            std::string text;
            if (item->type == VTYPE_TEXT)
                text =
                    shown({reinterpret_cast<const char *>(item->data.data()), item->data.size()});
            // This entry must be made before the next line moves the item away, since it reads the
            // item's name and type.
            held.push_back({shown(item->name), valueOf(item->type), text});
            items.push_back(std::move(*item));
        }
    }
    // These names are refused in any case, so "status=text:Done" is a usage error. The retry items
    // are not in the list, so an argument may replace their defaults.
    for (const char *reserved : {"Form", "TransType", "IntendedServer", "Status"})
        for (const HeldItem &item : held)
            if (strcasecmp(item.name.c_str(), reserved) == 0)
                return usageError("trans", kTransUsage,
                                  std::string(reserved) + " is set by the command itself");
    std::vector<std::string> problems = transItemProblems(*type, held);
    // A file copy carries the file FileName names.
    if (std::strcmp(type->name, "CopyFile") == 0) {
        // The name in FileName must equal the attached name exactly, including case: "--attach
        // /tmp/a.txt" is attached as "a.txt" and matches FileName "a.txt", not "A.txt". An empty
        // or missing FileName adds no problem here.
        std::string fileName;
        for (const HeldItem &item : held)
            if (strcasecmp(item.name.c_str(), "FileName") == 0) fileName = item.text;
        bool attached = false;
        for (const char *file : files) attached |= attachmentName(file) == fileName;
        if (!fileName.empty() && !attached)
            problems.push_back("carries no attachment " + fileName + " (--attach)");
    }
    if (!problems.empty()) {
        // The problems are gathered first and printed together, so the user can mend them in one
        // go.
        std::fprintf(stderr, "vtool trans: the %s request is not saved:\n", type->name);
        for (const std::string &problem : problems) std::fprintf(stderr, "  %s\n", problem.c_str());
        return 1;
    }
    // The setting is read only when --server gave nothing. If both are empty the request is
    // refused, as no server would be named to carry it out.
    if (server.empty()) {
        char name[256] = "";
        if (OSGetEnvironmentString("ServerName", name, sizeof name - 1)) server = shown(name);
    }
    if (server.empty())
        return usageError("trans", kTransUsage,
                          "name the server that must carry it out (--server, or ServerName in "
                          "the settings)");

    DbHandle db;
    if (int rc = openDb("trans", args[0], db)) return rc;
    NoteHandle note;
    VSTATUS st = VSFNoteCreate(db.handle, &note.handle);
    // After the first failure st keeps its code and the remaining steps are skipped, so one report
    // below covers the whole chain.
    if (st == VNOERROR) st = putTransText(note.handle, "Form", "TransactionForm");
    if (st == VNOERROR) st = putTransText(note.handle, "TransType", type->name);
    if (st == VNOERROR) st = putTransText(note.handle, "IntendedServer", stored(server));
    if (st == VNOERROR) st = putTransText(note.handle, "Status", "Pending");
    if (st == VNOERROR) st = putTransText(note.handle, "RetryFailCount", "0");
    if (st == VNOERROR) st = putTransText(note.handle, "RetryFailCountLeft", "0");
    if (st == VNOERROR && retry) st = putTransText(note.handle, "AllowRetry", "YES");
    if (st != VNOERROR) return reportFailure("trans", "making the request", st);
    // The given items go in after the defaults and replace items of the same name:
    // "RetryFailCount=text:3" takes the place of the "0" set above. If a name is given twice, the
    // later argument wins.
    for (const ItemArg &item : items) {
        const auto nameLength = static_cast<uint16_t>(item.name.size());
        while (VSFItemDelete(note.handle, item.name.c_str(), nameLength) == VNOERROR) {
        }
        st = VSFItemAppend(note.handle, VITEM_SUMMARY, item.name.c_str(), nameLength, item.type,
                           item.data.data(), static_cast<uint32_t>(item.data.size()));
        if (st != VNOERROR) return reportFailure("trans", shown(item.name).c_str(), st);
    }
    // The file is read from its full path but attached under its last part alone, the same name
    // the CopyFile check compared. The 5 is the length of "$FILE".
    for (const char *file : files) {
        st = VSFNoteAttachFile(note.handle, "$FILE", 5, file, stored(attachmentName(file)).c_str(),
                               VFILE_HOST_LOCAL | VATTACH_COMPRESS);
        if (st != VNOERROR) return reportFailure("trans", file, st);
    }
    // Signed and saved in one save: a requester with Author access may not change it later.
    if ((st = VSFNoteSign(note.handle)) != VNOERROR)
        return reportFailure("trans", "signing the request with the ID in use", st);
    if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return reportFailure("trans", "saving the request", st);
    // The ids are read after the save, when the note is in the database, and printed as the
    // command's result for use in later commands.
    NOTEID id = 0;
    OID oid{};
    VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
    VSFNoteGetInfo(note.handle, VNOTE_INFO_OID, &oid);
    std::printf("%" PRIu32 " %s\n", id, unidText(oid.unid).c_str());
    return 0;
}

// The buffer of 65535 bytes is the largest size the 16-bit length parameter can state. The result
// is cut to the returned length and converted with shown for printing.
std::string transText(VHANDLE note, const char *name) {
    std::vector<char> buffer(0xFFFF);
    const uint16_t length =
        VSFItemGetText(note, name, buffer.data(), static_cast<uint16_t>(buffer.size()));
    return shown(std::string(buffer.data(), length));
}

// The time of a time item; an empty text when the note has none.
std::string transTime(VHANDLE note, const char *name, bool iso) {
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // A single time value takes 10 bytes: a 2-byte type word and the 8 bytes of a stamp's two
    // 32-bit words. Another type or length gives an empty text rather than a misread stamp.
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, &type, &value,
                    &length) != VNOERROR ||
        type != VTYPE_TIME || length != 10)
        return {};
    const auto *p = static_cast<const unsigned char *>(OSLockObject(value.pool)) + value.offset;
    TIMEDATE t{};
    // Steps over the type word. ODSReadMemory then turns the stored form into the host's TIMEDATE,
    // and the block stays locked until that copy is made.
    const void *from = p + 2;
    ODSReadMemory(&from, ODS_TIMEDATE, &t, 1);
    OSUnlockObject(value.pool);
    return iso ? isoStampText(t) : stampText(t);
}

int transList(const Args &args) {
    std::string status, typeName;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (std::strcmp(args[i], "--status") == 0 && hasValue)
            status = args[++i];
        else if (std::strcmp(args[i], "--type") == 0 && hasValue)
            typeName = args[++i];
        else
            return usageError("trans", kTransUsage, std::string("unknown argument ") + args[i]);
    }
    DbHandle db;
    if (int rc = openDb("trans", args[0], db)) return rc;
    // A wildcard stamp in place of a real time keeps the table from being limited to documents
    // changed since some moment.
    TIMEDATE all{}, until{};
    TimeConstant(VTIME_CONST_WILDCARD, &all);
    MemHandle table;
    VSTATUS st =
        VSFDbGetModifiedNoteTable(db.handle, VNOTE_CLASS_DOCUMENT, all, &table.handle, &until);
    // "Nothing modified" is an empty result, not a failure: the loop below does not run, and the
    // output is the bare heading or an empty JSON array.
    if (st != VNOERROR && VERR(st) != VERR_NO_MODIFIED) return reportFailure("trans", args[0], st);
    Json json;
    json.array();
    if (!jsonOutput())
        std::printf("%8s  %-24s  %-20s  %-11s  %-22s  %s\n", "NOTE", "TYPE", "SERVER", "STATUS",
                    "PROCESSED", "ERRORMESSAGE");
    NOTEID id = 0;
    // VTRUE starts the scan at the first id and VFALSE goes on from the last one. The handle is
    // tested first, so an absent table is not scanned.
    for (VBOOL more = table.handle != VNULLHANDLE && IDScan(table.handle, VTRUE, &id); more;
         more = IDScan(table.handle, VFALSE, &id)) {
        // The table also lists deletions, marked by a flag in the id; there is no document to open
        // for them.
        if ((id & VNOTEID_DELETED) != 0) continue;
        NoteHandle note;
        // A document that cannot be opened is left out and the listing goes on.
        if (VSFNoteOpen(db.handle, id, 0, &note.handle) != VNOERROR) continue;
        // The null outputs make this a pure test for presence: a document without TransType is no
        // request. The 9 is the length of that name.
        if (VSFItemInfo(note.handle, "TransType", 9, nullptr, nullptr, nullptr, nullptr) !=
            VNOERROR)
            continue;
        const std::string type = transText(note.handle, "TransType");
        const std::string state = transText(note.handle, "Status");
        // An empty filter lets everything through; when both are given, both must match. "--status
        // pending" keeps "Pending".
        if ((!status.empty() && strcasecmp(status.c_str(), state.c_str()) != 0) ||
            (!typeName.empty() && strcasecmp(typeName.c_str(), type.c_str()) != 0))
            continue;
        const std::string server = transText(note.handle, "IntendedServer");
        const std::string error = transText(note.handle, "ErrorMessage");
        if (jsonOutput()) {
            json.object()
                .fieldInt("noteId", id)
                .field("transType", type)
                .field("intendedServer", server)
                .field("status", state)
                .key("timeProcessed");
            // A request without a processing time gets a JSON null, so a reader can tell it from a
            // real time; the table shows a blank there.
            const std::string processed = transTime(note.handle, "TimeProcessed", true);
            if (processed.empty())
                json.null();
            else
                json.text(processed);
            json.field("errorMessage", error).end();
        } else {
            std::printf("%8" PRIu32 "  %-24s  %-20s  %-11s  %-22s  %s\n", id, type.c_str(),
                        server.c_str(), state.c_str(),
                        transTime(note.handle, "TimeProcessed", false).c_str(), error.c_str());
        }
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

int transTypesList(const Args &args) {
    const TransType *only = nullptr;
    // The assignment inside the condition is meant: with no argument only stays null and the loop
    // lists all types, while an unknown name ends here.
    if (!args.empty() && (only = findTransType(args[0])) == nullptr) {
        std::fprintf(stderr, "vtool trans: \"%s\" is no transaction type\n", args[0]);
        return 1;
    }
    for (const TransType &type : transTypes()) {
        // Compares addresses, not names, so findTransType must return a pointer into the same
        // table that transTypes() gives out.
        if (only != nullptr && only != &type) continue;
        std::printf("%s:", type.name);
        for (const TransItem &item : type.required)
            std::printf(" %s=%s", item.name, transValueWord(item.value));
        // The required list holds plain name and kind pairs. Checkout's choice between items and
        // CopyFile's attachment do not fit in it, so they are added here by type name.
        if (std::string(type.name) == "Checkout")
            std::printf(
                " and DocID=text CURRENTDOCVERTYPE=text (ObjectType Document) or "
                "BinderID=text");
        if (std::string(type.name) == "CopyFile")
            std::printf(" and the file FileName names, attached");
        std::printf("\n");
    }
    return 0;
}

// The numbers are the least and the most arguments after the action's name. The handlers index
// args[0] and args[1] relying on the minimum. For list, 5 is the database plus two options with a
// value each.
const Action kTransActions[] = {
    {"submit", 2, kAnyCount, transSubmit},
    {"list", 1, 5, transList},
    {"types", 0, 1, transTypesList, false},
};

}  // namespace

int cmdTrans(int argc, char **argv) {
    return runActions("trans", kTransUsage, kTransActions, argc, argv);
}

}  // namespace vtool
