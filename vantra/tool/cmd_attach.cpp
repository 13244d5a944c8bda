// vtool attach: attach files to a document, list its attachments, extract and detach them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "json_out.h"
#include "kmbcs/kmbcs_case.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Works on the file attachments of one note, which openNote opens together with its database.
// attachmentsOf decodes the note's "$FILE" items into Attachment records, and the actions find
// their target in that list by name, without regard to case. add and detach change the open note
// and then save it with VSFNoteUpdate, while list and extract leave the note as it is. Names typed
// by the user are converted to stored form before they are compared or attached.
const char kUsage[] =
    "usage: vtool attach add DB NOTE FILE [--name NAME] [--no-compress]\n"
    "       vtool attach list DB NOTE\n"
    "       vtool attach extract DB NOTE NAME DEST\n"
    "       vtool attach detach DB NOTE NAME\n"
    "NOTE is a note id (decimal or 0x...) or a universal id (32 hex digits).\n"
    "add      attaches FILE (compressed unless --no-compress) under NAME, by default the part\n"
    "         of FILE after its last '/' or '\\', and saves the note. A name the note already\n"
    "         has (in any case) is refused.\n"
    "list     shows each attachment: name, size, compression (--json: one JSON array).\n"
    "extract  writes the attachment called NAME (any case) to exactly DEST.\n"
    "detach   removes the attachment called NAME and its data, and saves the note.\n";

// One decoded attachment. item is what the extract and detach calls take to identify it, and it
// belongs to the open note it was read from.
struct Attachment {
    VBLOCKID item{};
    VFILEOBJECT record{};
    std::string name;  // stored form
};

// The note's file attachments in item order ("$FILE" items of other kinds are passed over).
std::vector<Attachment> attachmentsOf(VHANDLE note) {
    std::vector<Attachment> found;
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // The record's length in its stored layout, which need not equal sizeof(VFILEOBJECT).
    const uint32_t fixed = ODSLength(ODS_FILEOBJECT);
    // 5 is the length of "$FILE". Each step continues from the item found last, and the loop ends
    // at the first status other than VNOERROR, normally when no further item has the name.
    for (VSTATUS st = VSFItemInfo(note, "$FILE", 5, &item, &type, &value, &length); st == VNOERROR;
         st = VSFItemInfoNext(note, item, "$FILE", 5, &item, &type, &value, &length)) {
        // The value holds two leading bytes, the fixed record and then the name. Shorter values
        // are dropped before anything is locked, and the check also keeps the unsigned subtraction
        // for the name length below from wrapping around.
        if (type != VTYPE_OBJECT || length < 2 + fixed) continue;
        const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        Attachment a;
        a.item = item;
        // A pointer of its own, since ODSReadMemory is given its address. The name is reached from
        // base instead.
        const void *at = base + value.offset + 2;
        ODSReadMemory(&at, ODS_FILEOBJECT, &a.record, 1);
        // The name length comes from the stored data, so it must fit in what is left of the value.
        // A 10 byte name needs a value of at least 2 + fixed + 10 bytes.
        if (a.record.header.objectType == VOBJECT_FILE &&
            a.record.fileNameLength <= length - 2 - fixed) {
            // The name is taken by its length and copied here, before the unlock, because base may
            // not be used after that.
            a.name.assign(reinterpret_cast<const char *>(base + value.offset + 2 + fixed),
                          a.record.fileNameLength);
            found.push_back(std::move(a));
        }
        OSUnlockObject(value.pool);
    }
    return found;
}

// The attachment called `storedName` in any case.
std::optional<Attachment> attachmentNamed(VHANDLE note, const std::string &storedName) {
    // Prints nothing when there is no match: for add that is the good case. findAttachment adds
    // the message for extract and detach.
    for (Attachment &a : attachmentsOf(note))
        if (vantra::kmbcsEqualsNoCase(a.name, storedName)) return a;
    return std::nullopt;
}

std::optional<Attachment> findAttachment(VHANDLE note, const char *name) {
    std::optional<Attachment> found = attachmentNamed(note, stored(name));
    if (!found) std::fprintf(stderr, "vtool attach: the note has no attachment \"%s\"\n", name);
    return found;
}

// The part of a host path after its last '/' or '\'.
std::string lastPart(const char *path) {
    // "docs/report.txt" gives "report.txt", and a path without a separator is returned whole. A
    // path that ends in a separator gives an empty name, which add refuses.
    const std::string text = path;
    const std::size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

int add(const Args &args) {
    std::string name = lastPart(args[2]);
    // Compression is a flag on top of the host format, so --no-compress sets the format alone.
    uint16_t encoding = VFILE_HOST_LOCAL | VATTACH_COMPRESS;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--name") == 0 && i + 1 < args.size())
            name = args[++i];
        else if (std::strcmp(args[i], "--no-compress") == 0)
            encoding = VFILE_HOST_LOCAL;
        else
            return usageError("attach", kUsage, std::string("unknown argument ") + args[i]);
    }
    // Covers both --name with an empty text and a FILE that ends in a separator, before the
    // database is opened.
    if (name.empty()) return usageError("attach", kUsage, "the attachment needs a name");
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("attach", args[0], args[1], db, note)) return rc;
    const std::string storedName = stored(name);
    // Two attachments of one name could not be told apart by name afterwards.
    if (attachmentNamed(note.handle, storedName)) {
        std::fprintf(stderr, "vtool attach: the note already has an attachment \"%s\"\n",
                     name.c_str());
        return 1;
    }
    // Attaches to the open note only. The update that follows is what saves the change in the
    // database.
    VSTATUS st = VSFNoteAttachFile(note.handle, "$FILE", 5, args[2], storedName.c_str(), encoding);
    if (st != VNOERROR) return reportFailure("attach", args[2], st);
    if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return reportFailure("attach", "saving the note", st);
    return 0;
}

int list(const Args &args) {
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("attach", args[0], args[1], db, note)) return rc;
    Json json;
    json.array();
    if (!jsonOutput()) std::printf("NAME\tSIZE\tCOMPRESSION\n");
    for (const Attachment &a : attachmentsOf(note.handle)) {
        // Any compression other than none is shown as zlib.
        const char *compression = a.record.compression == VFILE_COMPRESS_NONE ? "none" : "zlib";
        if (jsonOutput())
            json.object()
                .field("name", shown(a.name))
                .fieldInt("size", a.record.fileSize)
                .field("compression", compression)
                .end();
        else
            std::printf("%s\t%" PRIu32 "\t%s\n", shown(a.name).c_str(), a.record.fileSize,
                        compression);
    }
    if (jsonOutput()) json.end().print();
    return 0;
}

int extract(const Args &args) {
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("attach", args[0], args[1], db, note)) return rc;
    std::optional<Attachment> a = findAttachment(note.handle, args[2]);
    if (!a) return 1;
    // DEST is passed on exactly as typed, with no name added to it, and a failure is reported
    // against DEST.
    VSTATUS st = VSFNoteExtractFile(note.handle, a->item, args[3], nullptr);
    return st == VNOERROR ? 0 : reportFailure("attach", args[3], st);
}

int detach(const Args &args) {
    DbHandle db;
    NoteHandle note;
    if (int rc = openNote("attach", args[0], args[1], db, note)) return rc;
    std::optional<Attachment> a = findAttachment(note.handle, args[2]);
    if (!a) return 1;
    VSTATUS st = VSFNoteDetachFile(note.handle, a->item);
    if (st != VNOERROR) return reportFailure("attach", args[2], st);
    // Without this update the removal would stay in the open note and the saved one would keep its
    // attachment.
    if ((st = VSFNoteUpdate(note.handle, 0)) != VNOERROR)
        return reportFailure("attach", "saving the note", st);
    return 0;
}

const Action kActions[] = {
    {"add", 3, kAnyCount, add},
    {"list", 2, 2, list},
    {"extract", 4, 4, extract},
    {"detach", 3, 3, detach},
};

}  // namespace

int cmdAttach(int argc, char **argv) {
    return runActions("attach", kUsage, kActions, argc, argv);
}

}  // namespace vtool
