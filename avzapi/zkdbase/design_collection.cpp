// The design collection of a new database: the note that describes the index of every design
// note by title, and the index built once from it.
#include <cstring>
#include <initializer_list>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_lists.h"
#include "zkods/view_format.h"

namespace {

// Gives a database its design collection, with ZKIVantraDesignCollCreate as the entry. If the
// describing note already opens, nothing is done; otherwise _ZK_DesignNoteCreate writes it with
// version texts, a merged selection formula and a sort by title, and the collection is then opened
// with a rebuild. Writing the note is a chain on one status: the first failure skips the later
// steps, and the cleanup at the end still runs.
constexpr VSTATUS kDesignSelectionString = 7108;
constexpr uint16_t kDesignClasses = 0x0E8C;  // forms, views, help index, agents, fields, formulas

// The lengths come from strlen, so the closing NUL is not part of the item: "4" is appended with
// length 1.
VSTATUS appendText(VHANDLE note, const char *name, const char *text) {
    return VSFItemAppend(note, VITEM_SUMMARY, name, static_cast<uint16_t>(std::strlen(name)),
                         VTYPE_TEXT, text, static_cast<uint32_t>(std::strlen(text)));
}

// The design selection (the platform's own text) with the design items as its summary items.
VSTATUS mergedFormula(VHANDLE *selection, VHANDLE *items) {
    char text[256] = {};
    const uint16_t length = OSLoadString(0, kDesignSelectionString, text, sizeof text);
    // Both formula handles belong to the caller, which frees whichever is set even when a later
    // step here fails.
    VSTATUS status = VSFFormulaCompile(nullptr, 0, text, length, selection, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr);
    // An empty formula to collect the summary items; if the compile failed it is not made, and
    // *items keeps the null the caller put there.
    if (status == VNOERROR) status = _ZK_VSFFormulaCreate(items);
    for (const char *name : {"$TITLE", "$FormPrivs", "$FormUsers", "$Body", "$Flags", "$Class",
                             "$Modified", "$Comment"}) {
        if (status != VNOERROR) break;
        status = VSFFormulaSummaryItem(*items, name, static_cast<uint16_t>(std::strlen(name)));
    }
    // The items are merged into the selection, so *selection carries the result, while *items
    // remains a separate handle to free.
    if (status == VNOERROR) status = VSFFormulaMerge(*items, *selection);
    return status;
}

// The status of the append is returned only after the unlock, so a failed append does not leave
// the formula locked.
VSTATUS appendFormula(VHANDLE note, VHANDLE formula) {
    uint16_t size = 0;
    VSTATUS status = VSFFormulaGetSize(formula, &size);
    if (status != VNOERROR) return status;
    const void *bytes = OSLockObject(formula);
    status = VSFItemAppend(note, VITEM_SUMMARY, "$Formula", 8, VTYPE_FORMULA, bytes, size);
    OSUnlockObject(formula);
    return status;
}

}  // namespace

extern "C" {

// Makes a formula with no code that summary items can be added to. On failure *formula is null; on
// success the caller owns the block and frees it with OSMemFree.
VSTATUS _ZK_VSFFormulaCreate(VHANDLE *formula) {
    *formula = VNULLHANDLE;
    VHANDLE made = VNULLHANDLE;
    if (const VSTATUS status = OSMemAlloc(VMEMTYPE_COMPILED_FORMULA, 2, &made); status != VNOERROR)
        return status;
    auto *bytes = static_cast<unsigned char *>(OSLockObject(made));
    // The length word is stored low byte first: 0x02, 0x00 reads as 2, the size of the block
    // itself.
    bytes[0] = 2;  // canonical length 2: nothing but the length
    bytes[1] = 0;
    OSUnlockObject(made);
    *formula = made;
    return VNOERROR;
}

VSTATUS _ZK_SetDesignCollation(VHANDLE note) {
    static const zkview::CollationKey kByTitle[] = {{"$TITLE", 6, false, false}};
    unsigned char collation[32];
    const std::size_t length = zkview::collationLength(kByTitle, 1);
    // putCollation is not told the buffer's size, so the length has to be checked before it
    // writes.
    if (length > sizeof collation) return VERR_BAD_PARAM;
    zkview::putCollation(collation, kByTitle, 1);
    return VSFItemAppend(note, VITEM_SUMMARY, "$Collation", 10, VTYPE_COLLATION, collation,
                         static_cast<uint32_t>(length));
}

// Writes the note and reports its id through noteId, which may be null. On failure *noteId is left
// untouched, and ZKIVantraDesignCollCreate relies on that by starting from 0.
VSTATUS _ZK_DesignNoteCreate(VHANDLE db, NOTEID *noteId) {
    VHANDLE note = VNULLHANDLE;
    VSTATUS status = VSFNoteCreate(db, &note);
    if (status != VNOERROR) return status;
    VHANDLE selection = VNULLHANDLE, items = VNULLHANDLE;
    status = appendText(note, "$DesignVersion", "4");
    if (status == VNOERROR) status = appendText(note, "$Version", "9");
    if (status == VNOERROR) status = mergedFormula(&selection, &items);
    if (status == VNOERROR) status = appendFormula(note, selection);
    if (status == VNOERROR) status = appendText(note, "$FormulaClass", "3724");
    if (status == VNOERROR) status = _ZK_SetDesignCollation(note);
    // The class has to be set before the update, or it would not be saved with the note.
    const uint16_t noteClass = VNOTE_CLASS_DEFAULT | VNOTE_CLASS_DESIGN;
    if (status == VNOERROR) status = VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass);
    if (status == VNOERROR) status = VSFNoteUpdate(note, 0x11);
    if (status == VNOERROR && noteId != nullptr) VSFNoteGetInfo(note, VNOTE_INFO_ID, noteId);
    VSFNoteClose(note);
    if (selection != VNULLHANDLE) OSMemFree(selection);
    if (items != VNULLHANDLE) OSMemFree(items);
    return status;
}

VSTATUS ZKIVantraDesignCollCreate(VHANDLE db) {
    VHANDLE note = VNULLHANDLE;
    // Opening the note is the test for an existing collection, which makes a repeated call
    // harmless: it returns before anything is written.
    if (VSFNoteOpen(db, VNOTEID_DESIGN_COLLECTION, 9, &note) == VNOERROR) {
        VSFNoteClose(note);
        return VNOERROR;
    }
    NOTEID created = 0;
    _ZK_DesignNoteCreate(db, &created);
    // Opening the collection once builds its index.
    VHANDLE collection = VNULLHANDLE;
    // If no note was created, created is still 0 and the special id is opened instead, so the
    // caller gets the status of this open and not that of the note's creation.
    const VSTATUS status = VIFOpenCollection(
        db, db, created != 0 ? created : VNOTEID_DESIGN_COLLECTION, VCOLL_OPEN_REBUILD, VNULLHANDLE,
        &collection, nullptr, nullptr, nullptr, nullptr);
    if (status == VNOERROR) VIFCloseCollection(collection);
    return status;
}

}  // extern "C"
