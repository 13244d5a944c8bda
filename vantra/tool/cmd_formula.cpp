// vtool formula: evaluates a formula, on a document or on none, and shows its result.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "item_values.h"
#include "json_out.h"
#include "prologue.h"
#include "tool_common.h"

namespace vtool {

namespace {

// Takes one formula through compile, start and evaluate, then prints its result as text or JSON.
// cmdFormula settles which of the two argument forms was used and evaluate does the rest; without
// a document it works on a null note handle, which the later steps test for. What the formula
// changes stays in the open note until the save step stores it or deletes the document. Each stage
// reports its own failure and ends the command, so nothing is stored unless the evaluation
// succeeded.
const char kUsage[] =
    "usage: vtool formula FORMULA\n"
    "       vtool formula DB NOTE FORMULA [--save]\n"
    "Evaluates FORMULA (on no document, or on the note NOTE of DB: a note id or a universal id)\n"
    "and prints its result. Fields the formula assigns change the document only with --save,\n"
    "which stores it; a formula that calls @DeleteDocument deletes it only with --save.\n"
    "--json prints {\"result\", \"type\", \"matches\", \"modified\", \"deleted\"}.\n";

// Stops the computation on every way out of evaluate once it has started, early error returns
// included.
struct Compute {
    ~Compute() {
        if (handle != VNULLHANDLE) VSFComputeStop(handle);
    }
    VHANDLE handle = VNULLHANDLE;
};

int evaluate(const char *text, const char *dbPath, const char *noteText, bool save) {
    DbHandle db;
    NoteHandle note;
    if (dbPath != nullptr)
        if (int rc = openNote("formula", dbPath, noteText, db, note)) return rc;
    const std::string source = stored(text);
    // The compiler takes the length as 16 bits: a source of 65,536 bytes would be cast to 0, so
    // anything above 65,535 is refused first.
    if (source.size() > 0xFFFF) return usageError("formula", kUsage, "the formula is too long");
    MemHandle compiled;
    uint16_t length = 0, line = 0, column = 0, offset = 0, size = 0;
    VSTATUS compileError = VNOERROR;
    VSTATUS st =
        VSFFormulaCompile(nullptr, 0, source.data(), static_cast<uint16_t>(source.size()),
                          &compiled.handle, &length, &compileError, &line, &column, &offset, &size);
    if (st != VNOERROR) {
        const std::string where =
            "line " + std::to_string(line) + ", column " + std::to_string(column);
        return reportFailure("formula", where.c_str(),
                             compileError != VNOERROR ? compileError : st);
    }
    Compute compute;
    st = VSFComputeStart(0, OSLockObject(compiled.handle), &compute.handle);
    OSUnlockObject(compiled.handle);
    if (st != VNOERROR) return reportFailure("formula", "starting", st);
    MemHandle result;
    uint16_t resultLength = 0;
    VBOOL matches = VFALSE, shouldDelete = VFALSE, modified = VFALSE;
    st = VSFComputeEvaluate(compute.handle, note.handle, &result.handle, &resultLength, &matches,
                            &shouldDelete, &modified);
    if (st != VNOERROR) return reportFailure("formula", "evaluating", st);
    const auto *value = static_cast<const unsigned char *>(OSLockObject(result.handle));
    // The result starts with a two-byte type, low byte first: bytes 00 05 read as 0x0500, or 1280.
    // A shorter result gives type 0 and an empty text.
    const uint16_t type = resultLength >= 2 ? static_cast<uint16_t>(value[0] | (value[1] << 8)) : 0;
    const std::string shownValue = resultLength >= 2 ? valueText(value, resultLength) : "";
    OSUnlockObject(result.handle);

    bool deleted = false;
    if (save && note.handle != VNULLHANDLE) {
        NOTEID id = 0;
        VSFNoteGetInfo(note.handle, VNOTE_INFO_ID, &id);
        // Deletion wins over saving: if the formula assigns fields and also asks for deletion, the
        // note is deleted without an update. Without --save, deleted stays false even if the
        // formula asked for it, while modified in the JSON still tells what the formula did.
        if (shouldDelete) {
            if ((st = VSFNoteDelete(db.handle, id, 0)) != VNOERROR)
                return reportFailure("formula", "deleting the document", st);
            deleted = true;
        } else if (modified && (st = VSFNoteUpdate(note.handle, 0)) != VNOERROR) {
            return reportFailure("formula", "saving the document", st);
        }
    }
    if (jsonOutput()) {
        Json()
            .object()
            .field("result", shownValue)
            .fieldInt("type", type)
            .key("matches")
            .boolean(matches != VFALSE)
            .key("modified")
            .boolean(modified != VFALSE)
            .key("deleted")
            .boolean(deleted)
            .end()
            .print();
        return 0;
    }
    std::printf("%s\n", shownValue.c_str());
    if (modified && !save && note.handle != VNULLHANDLE)
        std::fprintf(stderr, "vtool formula: the formula changed fields; --save stores them\n");
    return 0;
}

}  // namespace

int cmdFormula(int argc, char **argv) {
    if (wantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool save = false;
    // --save counts only as the last argument of the document form; dropping it turns 5 arguments
    // into the 4 tested below. After a lone formula it leaves argc at 3 and ends in the usage
    // text.
    if (argc == 5 && std::strcmp(argv[4], "--save") == 0) {
        save = true;
        --argc;
    }
    if (argc != 2 && argc != 4) return usageError("formula", kUsage);
    PlatformSession session;
    if (!session.ok()) return 1;
    return argc == 2 ? evaluate(argv[1], nullptr, nullptr, false)
                     : evaluate(argv[3], argv[1], argv[2], save);
}

}  // namespace vtool
