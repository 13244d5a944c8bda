// vtool sign: sign a note with an ID file and store it, or show a note's signature. The ID's
// password is never taken from the command line, where the process list and the shell's
// history would show it: it comes from a password file (its first line; the file must be the
// user's own and closed to everyone else) or from the environment.
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "identity/id_file.h"
#include "identity/id_in_use.h"
#include "identity/password_key.h"
#include "json_out.h"
#include "signature/note_signing.h"
#include "tool_common.h"
#include "vantra/vantra.h"

namespace vtool {

namespace {

using vantra::identity::SecretBytes;

const char kUsage[] =
    "usage: vtool sign DB NOTEID --id ID-FILE [--password-file FILE]\n"
    "       vtool sign --show DB NOTEID\n"
    "\n"
    "The first form signs the note with the ID file's keys and stores it (the store records the\n"
    "process's identity from the settings as the saver). The second shows who signed the note,\n"
    "their certifier, the signing time and whether the signature verifies.\n"
    "The ID's password: --password-file FILE (its first line; the file must belong to you and be\n"
    "closed to everyone else, mode 0600), else the environment variable VANTRA_ID_PASSWORD, else\n"
    "the empty password. Passwords are never given on the command line.\n"
    "NOTEID is decimal or 0x-hexadecimal; ID-FILE and FILE are paths (relative to the working\n"
    "directory); DB is a database path as the platform takes it.\n";

// The message comes first and the usage after it, both on stderr; status 2 sets wrong arguments
// apart from failures of the work itself.
int misuse(const char *message) {
    std::fprintf(stderr, "vtool sign: %s\n", message);
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const char *what, VSTATUS st) {
    return reportFailure("sign", what, st);
}

// Yields a note id from 1 to 0xFFFFFFFF, or nothing for any text that is not wholly such a number.
std::optional<NOTEID> parseNoteId(const char *text) {
    // strtoull accepts a minus sign and wraps the result: "-18446744073709551615" would come back
    // as 1, so a leading minus is refused beforehand.
    if (text == nullptr || *text == '\0' || *text == '-') return std::nullopt;
    char *end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: "26" and "0x1A" give the same id.
    const unsigned long long value = std::strtoull(text, &end, 0);
    // errno catches overflow of the 64-bit value, and *end catches trailing text such as "12x" or
    // text without digits such as "x1". The upper limit is needed because the cast below would cut
    // 0x100000001 down to 1, another note's id.
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<NOTEID>(value);
}

// The pointers refer to argv and are not owned. After a successful parse, positional holds exactly
// DB and NOTEID, in that order.
struct Arguments {
    bool show = false;
    const char *idFile = nullptr;
    const char *passwordFile = nullptr;
    std::vector<const char *> positional;
};

// Fills `out`; an error message, or nullptr when the arguments are usable.
const char *parse(int argc, char **argv, Arguments &out) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--show") {
            out.show = true;
        } else if (arg == "--id" || arg == "--password-file") {
            // The next argument is taken as the value whatever it looks like, so "--id --show"
            // names a file "--show".
            if (i + 1 >= argc) return "an option lacks its value";
            (arg == "--id" ? out.idFile : out.passwordFile) = argv[++i];
        } else if (arg == "--password") {
            // Given its own message, which points to the right option, instead of ending as an
            // unknown option. The password typed after it is not repeated in the output.
            return "passwords are not taken on the command line: use --password-file";
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option";
        } else {
            out.positional.push_back(argv[i]);
        }
    }
    // Checked after the loop, since options may stand before, between or after the two positional
    // arguments.
    if (out.positional.size() != 2) return "give DB and NOTEID";
    // The two forms exclude each other: showing takes neither an ID nor a password file, signing
    // cannot do without an ID.
    if (out.show && (out.idFile != nullptr || out.passwordFile != nullptr))
        return "--show takes no ID";
    if (!out.show && out.idFile == nullptr) return "give --id ID-FILE (or --show)";
    return nullptr;
}

// The digest of the ID's password, from the file or the environment (else the empty password).
VSTATUS passwordDigest(const char *file, SecretBytes &digest) {
    if (file != nullptr) {
        SecretBytes text;
        VSTATUS st = vantra::identity::readPasswordFile(absolutePath(file), text);
        // A password file that was named but cannot be read ends the command; there is no falling
        // back to the environment or the empty password.
        if (st != VNOERROR) return st;
        const char *password = reinterpret_cast<const char *>(text.data());
        digest = vantra::identity::passwordDigest(password, std::strlen(password));
        return VNOERROR;
    }
    const char *password = std::getenv(vantra::identity::kPasswordVariable);
    // An unset variable gives the same digest as one set to the empty text.
    if (password == nullptr) password = "";
    digest = vantra::identity::passwordDigest(password, std::strlen(password));
    return VNOERROR;
}

// A database and a note open for the command; both closed at its end.
struct OpenNote {
    VHANDLE db = VNULLHANDLE;
    VHANDLE note = VNULLHANDLE;
    // The note is closed before the database it was opened from. The tests for null matter when an
    // open fails: if the note could not be opened, only the database is closed.
    ~OpenNote() {
        if (note != VNULLHANDLE) VSFNoteClose(note);
        if (db != VNULLHANDLE) VSFDbClose(db);
    }
};

// Returns 0 for an unsigned note and for a signature that verifies, and 1 when the note cannot be
// read or the signature does not verify.
int show(VHANDLE note) {
    TIMEDATE when{};
    char signer[VSEC_NAME_SIZE] = "";
    char certifier[VSEC_NAME_SIZE] = "";
    VBOOL isSigned = VFALSE;
    if (VSTATUS st = VSFNoteIsSignedOrSealed(note, &isSigned, nullptr); st != VNOERROR)
        return fail("cannot read the note", st);
    if (!isSigned) {
        if (jsonOutput())
            Json().object().key("signed").boolean(false).end().print();
        else
            std::puts("signed:    no");
        return 0;
    }
    // The status is kept rather than passed to fail, because a signature that does not verify is a
    // result to show on stdout with its reason.
    const VSTATUS verified = VSFNoteVerifySignature(note, nullptr, &when, signer, certifier);
    // Both text results begin with this line. The JSON form prints nothing yet, since each branch
    // below builds one whole object.
    if (!jsonOutput()) std::puts("signed:    yes");
    if (verified != VNOERROR) {
        // Names are only given for a signature that verifies: a claim is not shown as a fact.
        char text[256] = "";
        OSLoadString(VNULLHANDLE, verified, text, sizeof text);
        if (jsonOutput())
            Json()
                .object()
                .key("signed")
                .boolean(true)
                .key("verifies")
                .boolean(false)
                .field("reason", shown(text))
                .end()
                .print();
        else
            std::printf("verifies:  no: %s (0x%03X)\n", shown(text).c_str(), VERR(verified));
        return 1;
    }
    char time[80] = "";
    uint16_t length = 0;
    // The text comes back with its length, so the terminator is set by hand; offering one byte
    // less, 79 of 80, keeps room for it.
    ConvertTIMEDATEToText(nullptr, nullptr, &when, time, sizeof time - 1, &length);
    time[length] = '\0';
    if (jsonOutput()) {
        Json()
            .object()
            .key("signed")
            .boolean(true)
            .field("signer", shown(signer))
            .field("certifier", shown(certifier))
            .field("signedAt", shown(time))
            .key("verifies")
            .boolean(true)
            .end()
            .print();
        return 0;
    }
    std::printf("signer:    %s\ncertifier: %s\nsigned at: %s\nverifies:  yes\n",
                shown(signer).c_str(), shown(certifier).c_str(), shown(time).c_str());
    return 0;
}

}  // namespace

// Arguments are checked first, then the ID is opened, then the session, the database and the note.
// With --show the ID steps are skipped and the note is only read; otherwise it is signed and
// stored.
int cmdSign(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Arguments args;
    if (const char *error = parse(argc, argv, args)) return misuse(error);
    // Index 1 exists because parse accepts nothing but exactly two positional arguments.
    const std::optional<NOTEID> noteId = parseNoteId(args.positional[1]);
    if (!noteId) return misuse("NOTEID is not a note id");

    // The ID is opened before anything is changed: a wrong password writes nothing.
    vantra::identity::OpenedId id;
    if (!args.show) {
        // The digest lives only in this block: once the ID is open it is no longer needed, and it
        // is gone before the session starts.
        SecretBytes digest;
        if (VSTATUS st = passwordDigest(args.passwordFile, digest); st != VNOERROR)
            return fail("cannot read the password file", st);
        if (VSTATUS st = vantra::identity::openIdFile(absolutePath(args.idFile), digest, id);
            st != VNOERROR)
            return fail("cannot open the ID file", st);
    }

    PlatformSession session;
    if (!session.ok()) return 1;
    // Declared after the session and so destroyed before it: on every return below, the handles
    // are closed while the platform is still up.
    OpenNote open;
    if (VSTATUS st = VSFDbOpen(args.positional[0], &open.db); st != VNOERROR)
        return fail("cannot open the database", st);
    if (VSTATUS st = VSFNoteOpen(open.db, *noteId, 0, &open.note); st != VNOERROR)
        return fail("cannot open the note", st);
    if (args.show) return show(open.note);

    if (VSTATUS st = vantra::signature::signNoteWith(open.note, id); st != VNOERROR)
        return fail("cannot sign the note", st);
    // Signing works on the open note; this call stores it, and without it the signature would not
    // reach the database.
    if (VSTATUS st = VSFNoteUpdate(open.note, 0); st != VNOERROR)
        return fail("cannot store the note", st);
    // Printed only after the note has been stored, so the line never announces a signature that
    // was not saved.
    std::printf("note %" PRIu32 " signed by %s\n", *noteId, shown(id.name()).c_str());
    return 0;
}

}  // namespace vtool
