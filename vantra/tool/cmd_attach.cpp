// vtool attach: attach files to a document, list its attachments, extract and detach them.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "runtime/ascii_case.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

const char kUsage[] =
    "usage: vtool attach add DB NOTE FILE [--name NAME] [--no-compress]\n"
    "       vtool attach list DB NOTE\n"
    "       vtool attach extract DB NOTE NAME DEST\n"
    "       vtool attach detach DB NOTE NAME\n"
    "NOTE is a note id (decimal or 0x...) or a universal id (32 hex digits).\n"
    "add      attaches FILE (compressed unless --no-compress) under NAME, by default the part\n"
    "         of FILE after its last '/' or '\\', and saves the note.\n"
    "list     shows each attachment: name, size, compression.\n"
    "extract  writes the attachment called NAME (case-blind) to exactly DEST.\n"
    "detach   removes the attachment called NAME and its data, and saves the note.\n";

int fail(const char *what, VSTATUS st) {
    return reportFailure("attach", what, st);
}

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

class Session {
  public:
    ~Session() {
        if (note != VNULLHANDLE) VSFNoteClose(note);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
};

std::optional<NOTEID> noteIdOf(VHANDLE db, const char *text) {
    if (std::strlen(text) == 32) {
        uint32_t words[4];
        for (int i = 0; i < 4; ++i) {
            std::string part(text + 8 * i, 8);
            for (char c : part)
                if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            words[i] = static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 16));
        }
        UNID unid{{{words[1], words[0]}}, {{words[3], words[2]}}};
        NOTEID id = 0;
        if (VSFDbGetNoteInfoByUNID(db, &unid, &id, nullptr, nullptr, nullptr) != VNOERROR)
            return std::nullopt;
        return id;
    }
    if (*text == '\0' || *text == '-') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<NOTEID>(value);
}

// Opens the database and the note; 0 when both are open, else the exit status.
int openNote(const char *dbPath, const char *noteText, Session &session) {
    VSTATUS st = VSFDbOpen(dbPath, &session.db);
    if (st != VNOERROR) return fail(dbPath, st);
    std::optional<NOTEID> id = noteIdOf(session.db, noteText);
    if (!id) {
        std::fprintf(stderr, "vtool attach: \"%s\" names no note\n", noteText);
        return 2;
    }
    if ((st = VSFNoteOpen(session.db, *id, 0, &session.note)) != VNOERROR)
        return fail(noteText, st);
    return 0;
}

struct Attachment {
    VBLOCKID item{};
    VFILEOBJECT record{};
    std::string name;
};

// The note's file attachments in item order ("$FILE" items of other kinds are passed over).
std::vector<Attachment> attachmentsOf(VHANDLE note) {
    std::vector<Attachment> found;
    VBLOCKID item{}, value{};
    uint16_t type = 0;
    uint32_t length = 0;
    const uint32_t fixed = ODSLength(ODS_FILEOBJECT);
    for (VSTATUS st = VSFItemInfo(note, "$FILE", 5, &item, &type, &value, &length); st == VNOERROR;
         st = VSFItemInfoNext(note, item, "$FILE", 5, &item, &type, &value, &length)) {
        if (type != VTYPE_OBJECT || length < 2 + fixed) continue;
        const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
        Attachment a;
        a.item = item;
        const void *at = base + value.offset + 2;
        ODSReadMemory(&at, ODS_FILEOBJECT, &a.record, 1);
        if (a.record.header.objectType == VOBJECT_FILE &&
            a.record.fileNameLength <= length - 2 - fixed) {
            a.name.assign(reinterpret_cast<const char *>(base + value.offset + 2 + fixed),
                          a.record.fileNameLength);
            found.push_back(std::move(a));
        }
        OSUnlockObject(value.pool);
    }
    return found;
}

std::optional<Attachment> findAttachment(VHANDLE note, const char *name) {
    for (Attachment &a : attachmentsOf(note))
        if (vantra::equalsAsciiNoCase(a.name, name)) return a;
    std::fprintf(stderr, "vtool attach: the note has no attachment \"%s\"\n", name);
    return std::nullopt;
}

int add(const std::vector<char *> &args) {
    if (args.size() < 3) return usage();
    const char *name = nullptr;
    uint16_t encoding = VFILE_HOST_LOCAL | VATTACH_COMPRESS;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--name") == 0 && i + 1 < args.size())
            name = args[++i];
        else if (std::strcmp(args[i], "--no-compress") == 0)
            encoding = VFILE_HOST_LOCAL;
        else
            return usage();
    }
    Session session;
    if (int rc = openNote(args[0], args[1], session)) return rc;
    VSTATUS st = VSFNoteAttachFile(session.note, "$FILE", 5, args[2], name, encoding);
    if (st != VNOERROR) return fail(args[2], st);
    if ((st = VSFNoteUpdate(session.note, 0)) != VNOERROR) return fail("saving the note", st);
    return 0;
}

int list(const std::vector<char *> &args) {
    if (args.size() != 2) return usage();
    Session session;
    if (int rc = openNote(args[0], args[1], session)) return rc;
    for (const Attachment &a : attachmentsOf(session.note))
        std::printf("%s\t%" PRIu32 "\t%s\n", a.name.c_str(), a.record.fileSize,
                    a.record.compression == VFILE_COMPRESS_NONE ? "none" : "zlib");
    return 0;
}

int extract(const std::vector<char *> &args) {
    if (args.size() != 4) return usage();
    Session session;
    if (int rc = openNote(args[0], args[1], session)) return rc;
    std::optional<Attachment> a = findAttachment(session.note, args[2]);
    if (!a) return 1;
    VSTATUS st = VSFNoteExtractFile(session.note, a->item, args[3], nullptr);
    return st == VNOERROR ? 0 : fail(args[3], st);
}

int detach(const std::vector<char *> &args) {
    if (args.size() != 3) return usage();
    Session session;
    if (int rc = openNote(args[0], args[1], session)) return rc;
    std::optional<Attachment> a = findAttachment(session.note, args[2]);
    if (!a) return 1;
    VSTATUS st = VSFNoteDetachFile(session.note, a->item);
    if (st != VNOERROR) return fail(args[2], st);
    if ((st = VSFNoteUpdate(session.note, 0)) != VNOERROR) return fail("saving the note", st);
    return 0;
}

}  // namespace

int cmdAttach(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage();
    std::vector<char *> args(argv + 2, argv + argc);
    const std::string_view sub = argv[1];
    int (*run)(const std::vector<char *> &) = sub == "add"       ? add
                                              : sub == "list"    ? list
                                              : sub == "extract" ? extract
                                              : sub == "detach"  ? detach
                                                                 : nullptr;
    if (run == nullptr) return usage();
    PlatformSession platform;
    if (!platform.ok()) return 1;
    return run(args);
}

}  // namespace vtool
