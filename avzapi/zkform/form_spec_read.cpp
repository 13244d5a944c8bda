// Reading a form or subform design note into its spec: names, flags, options, and the field
// table walked from "$Body", where an inserted subform takes one entry that points to its own
// cached spec. Subforms never read the subforms they insert, so no body is walked twice in one
// read and no chain of insertions can loop.
#include <cstdlib>
#include <cstring>

#include "vantra/vcdrecords.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "zkcomp/document_seam.h"
#include "zkconv/types/compiled_formula.h"
#include "zkform/body_walk.h"
#include "zkform/formspec.h"
#include "zkmeta/design.h"
#include "zkods/canonical_records.h"

namespace {

constexpr uint32_t kFormulaChosen = 0x10;  // ZKHSSUBFORMF_FORMULA

void releaseForm(ZKIDESIGNSPEC *spec) {
    ClearForm(reinterpret_cast<FORMSPEC *>(spec));
}

FORMSPEC *newSpec(DATABASE *database, NOTEID noteId, uint32_t kind) {
    auto *spec = static_cast<FORMSPEC *>(std::calloc(1, sizeof(FORMSPEC)));
    if (spec == nullptr) return nullptr;
    spec->head.noteId = noteId;
    spec->head.release = releaseForm;
    spec->database = database;
    spec->kind = kind;
    return spec;
}

// The names of the note's title into the spec.
uint32_t readNames(VHANDLE note, FORMSPEC *spec) {
    char *menu = nullptr;
    if (const uint32_t status =
            ZKIDesignNoteGetNames(note, &spec->name, &menu, &spec->cascade, nullptr);
        status != ZKSUCCESS)
        return ZKIRanOutOfMemory(status) ? status : ZKFAIL_INVALID_FORM;
    if (menu != nullptr && menu[0] == '\0') {
        std::free(menu);
        menu = nullptr;
    }
    spec->menu = menu;
    spec->nameLength = static_cast<uint16_t>(std::strlen(spec->name));
    return ZKSUCCESS;
}

// Calls read(bytes, length) on the value (after its type word) of the note's first item of that
// name while it is locked; ZKFAIL_NOT_FOUND when the item is missing or of another type.
template <typename Read>
uint32_t readItemValue(VHANDLE note, const char *name, uint16_t wantedType, Read &&read) {
    uint16_t type = 0;
    VBLOCKID value{};
    uint32_t length = 0;
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, &type, &value,
                    &length) != VNOERROR ||
        type != wantedType || length <= 2)
        return ZKFAIL_NOT_FOUND;
    const auto *pool = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (pool == nullptr) return ZKFAIL_PROGRAM;
    const uint32_t status = read(pool + value.offset + 2, length - 2);
    OSUnlockObject(value.pool);
    return status;
}

// The form record of "$Info": paper colour and the two flag words.
uint32_t readFormInfo(VHANDLE note, FORMSPEC *spec) {
    const uint32_t status = readItemValue(
        note, "$Info", VTYPE_COMPOSITE,
        [spec](const unsigned char *record, uint32_t length) -> uint32_t {
            ZKICDCURSOR cursor{record, record + length, 0, 0, 0};
            VCDFORM form{};
            if (!ZKICDRecordFits(&cursor) || cursor.signature != ZKI_SIG_FORM_INFO ||
                !zkods::readFixed(record, cursor.length, ODS_CDFORM, form))
                return ZKFAIL_INVALID_FORM;
            spec->background = form.paperColor;
            spec->platformFlags = form.flags | (static_cast<uint32_t>(form.flags2) << 16);
            if ((form.flags2 & 0x0100) != 0) spec->libraryFlags |= ZKFORMF_ANONYMOUS;
            if ((form.flags2 & 0x0800) != 0) spec->libraryFlags |= ZKFORMF_DISABLE_FX;
            return ZKSUCCESS;
        });
    return status == ZKFAIL_NOT_FOUND ? ZKFAIL_INVALID_FORM : status;
}

// A copy of the compiled "$WindowTitle" formula, when the note has one.
uint32_t readWindowTitle(VHANDLE note, FORMSPEC *spec) {
    const uint32_t status =
        readItemValue(note, "$WindowTitle", VTYPE_FORMULA,
                      [spec](const unsigned char *formula, uint32_t length) -> uint32_t {
                          return ZKIFormulaCopy(formula, length, &spec->windowTitleFormula,
                                                nullptr);
                      });
    return status == ZKFAIL_NOT_FOUND ? ZKSUCCESS : status;
}

// The hotspot's data (the subform's name) and whether a formula chooses the subform.
struct Hotspot {
    uint16_t kind;
    uint32_t flags;
    const unsigned char *data;
    uint32_t dataLength;
};
bool readHotspot(const ZKICDCURSOR &cursor, Hotspot *hotspot) {
    VCDHOTSPOTBEGIN stored{};
    if (!zkods::readFixed(cursor.record, cursor.length, ODS_CDHOTSPOTBEGIN, stored)) return false;
    const uint32_t fixed = ODSLength(ODS_CDHOTSPOTBEGIN);
    hotspot->kind = stored.type;
    hotspot->flags = stored.flags;
    hotspot->data = cursor.record + fixed;
    hotspot->dataLength = stored.dataLength;
    return hotspot->dataLength <= cursor.length - fixed;
}

// Hotspot records of either layout: pop-ups and buttons are written with the older begin, and an
// inserted subform's body may hold them, so both count as nesting while a subform is skipped.
bool isHotspotBegin(uint16_t signature) {
    return signature == ZKI_SIG_HOTSPOT || signature == VCD_SIG_HOTSPOTBEGIN_OLD;
}
bool isHotspotEnd(uint16_t signature) {
    return signature == ZKI_SIG_HOTSPOT_END || signature == VCD_SIG_HOTSPOTEND_OLD;
}

// A field record under the cursor fills the next entry (never past the table); other records
// are passed over.
uint32_t appendField(DATABASE *database, const ZKICDCURSOR &cursor, FORMSPEC *spec,
                     uint32_t capacity) {
    if (cursor.signature != ZKI_SIG_FIELD && cursor.signature != ZKI_SIG_FIELD_OLD)
        return ZKSUCCESS;
    if (spec->entryCount >= capacity) return ZKSUCCESS;
    FIELDSPEC *field = &spec->entries[spec->entryCount++];
    ++spec->totalFields;
    return ZKIFieldGetSpec(database, cursor.signature, cursor.record, cursor.length, spec, field);
}

// Fills the form's table from its body.
uint32_t fillFormTable(SESSION *session, DATABASE *database, VHANDLE note, FORMSPEC *spec,
                       uint32_t capacity) {
    uint32_t depth = 0;
    bool skipping = false;
    return ZKIWalkBody(note, [&](const ZKICDCURSOR &cursor) -> uint32_t {
        if (skipping) {
            if (isHotspotBegin(cursor.signature)) ++depth;
            if (!isHotspotEnd(cursor.signature)) return ZKSUCCESS;
            if (depth > 0) {
                --depth;
                return ZKSUCCESS;
            }
            skipping = false;  // this end closes the inserted subform: read as any other record
        }
        if (cursor.signature == ZKI_SIG_HOTSPOT) {
            Hotspot hotspot{};
            if (!readHotspot(cursor, &hotspot)) return ZKFAIL_BAD_FORMAT;
            if (hotspot.kind != ZKI_HOTSPOT_SUBFORM) return ZKSUCCESS;
            skipping = true;
            depth = 0;
            if ((hotspot.flags & kFormulaChosen) != 0) return ZKSUCCESS;
            const auto nameLength = static_cast<uint32_t>(
                strnlen(reinterpret_cast<const char *>(hotspot.data), hotspot.dataLength));
            FORMSPEC *subform = nullptr;
            if (nameLength == 0 || spec->entryCount >= capacity ||
                _ZKISubformGetSpecByName(session, database,
                                         reinterpret_cast<const char *>(hotspot.data), nameLength,
                                         &subform) != ZKSUCCESS)
                return ZKSUCCESS;  // a missing subform takes no entry
            spec->entries[spec->entryCount++].subform = subform;
            ++spec->insertedSubforms;
            spec->totalFields += subform->entryCount;
            return ZKSUCCESS;
        }
        return appendField(database, cursor, spec, capacity);
    });
}

// Fills a subform's table: every field record, hotspots not looked at.
uint32_t fillSubformTable(DATABASE *database, VHANDLE note, FORMSPEC *spec, uint32_t capacity) {
    return ZKIWalkBody(note, [&](const ZKICDCURSOR &cursor) -> uint32_t {
        return appendField(database, cursor, spec, capacity);
    });
}

uint32_t allocateTable(FORMSPEC *spec, uint32_t count) {
    if (count == 0) return ZKSUCCESS;
    spec->entries = static_cast<FIELDSPEC *>(std::calloc(count, sizeof(FIELDSPEC)));
    return spec->entries != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

// Reads a form note (open in `note`) into a new spec.
uint32_t readForm(SESSION *session, DATABASE *database, NOTEID noteId, DOCUMENT *document,
                  VHANDLE note, FORMSPEC **made) {
    FORMSPEC *spec = newSpec(database, noteId, ZKIDESIGN_FORM);
    if (spec == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    spec->document = document;
    uint32_t status = readNames(note, spec);
    if (status == ZKSUCCESS) {
        ZKIFormGetDesignFlags(note, spec);
        ZKIFormGetConflictAction(note, spec);
        status = readFormInfo(note, spec);
    }
    if (status == ZKSUCCESS) status = readWindowTitle(note, spec);
    uint32_t count = 0;
    if (status == ZKSUCCESS) status = ZKIFormNoteSizeofFieldTable(note, &count);
    if (status == ZKSUCCESS) status = allocateTable(spec, count);
    if (status == ZKSUCCESS) status = fillFormTable(session, database, note, spec, count);
    if (status != ZKSUCCESS) {
        ClearForm(spec);
        return status;
    }
    *made = spec;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

void ClearForm(FORMSPEC *spec) {
    if (spec == nullptr) return;
    for (uint32_t i = 0; i < spec->entryCount; ++i) ClearField(&spec->entries[i]);
    std::free(spec->entries);
    std::free(spec->name);
    std::free(spec->menu);
    std::free(spec->cascade);
    std::free(spec->windowTitleFormula);
    std::free(spec->windowTitleText);
    std::free(spec);
}

uint32_t ZKIFormNoteSizeofFieldTable(VHANDLE note, uint32_t *count) {
    *count = 0;
    char flags[32] = {};
    VSFItemGetText(note, "$Flags", flags, sizeof flags);
    const bool subform = std::strchr(flags, 'U') != nullptr;
    // The skipping nests as the table's filling does, so the count is the entries it fills.
    bool skipping = false;
    uint32_t depth = 0;
    return ZKIWalkBody(note, [&](const ZKICDCURSOR &cursor) -> uint32_t {
        if (skipping) {
            if (isHotspotBegin(cursor.signature)) {
                ++depth;
            } else if (isHotspotEnd(cursor.signature)) {
                if (depth == 0)
                    skipping = false;
                else
                    --depth;
            }
            return ZKSUCCESS;
        }
        if (cursor.signature == ZKI_SIG_HOTSPOT && !subform) {
            Hotspot hotspot{};
            if (!readHotspot(cursor, &hotspot)) return ZKFAIL_BAD_FORMAT;
            if (hotspot.kind == ZKI_HOTSPOT_SUBFORM && (hotspot.flags & kFormulaChosen) == 0) {
                ++*count;
                skipping = true;
                depth = 0;
            }
        } else if (cursor.signature == ZKI_SIG_FIELD || cursor.signature == ZKI_SIG_FIELD_OLD) {
            ++*count;
        }
        return ZKSUCCESS;
    });
}

uint32_t _ZKIFormGetSpec(SESSION *session, DATABASE *database, NOTEID noteId, DOCUMENT *document,
                         FORMSPEC **spec) {
    *spec = nullptr;
    if (auto *kept = reinterpret_cast<FORMSPEC *>(
            ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_FORM, noteId));
        kept != nullptr) {
        if (kept->head.deleted != 0 || kept->kind != ZKIDESIGN_FORM) return ZKFAIL_INVALID_FORM;
        kept->database = database;
        *spec = kept;
        return ZKSUCCESS;
    }

    VHANDLE note = 0;
    bool own = true;
    if (document != nullptr) {
        // A stored form is read from the document's own note when it carries "$Info".
        ZKICOMPDOC *view = ZKIDocumentCompDoc(document);
        if (view != nullptr && view->note != 0 &&
            VSFItemInfo(view->note, "$Info", 5, nullptr, nullptr, nullptr, nullptr) == VNOERROR) {
            note = view->note;
            own = false;
        } else if (const VSTATUS status = VSFNoteOpen(database->vantraHandle, noteId, 0, &note);
                   status != VNOERROR) {
            return VERR(status);
        }
    } else {
        uint32_t kind = 0;
        const uint32_t opened = ZKIDesignNoteGetFlagsExt(database, noteId, &kind, &note);
        if (opened != ZKSUCCESS || (kind & ZKIDESIGN_FORM) == 0) {
            if (note != 0) VSFNoteClose(note);
            return ZKIRanOutOfMemory(opened) ? opened : ZKFAIL_INVALID_FORM;
        }
    }

    FORMSPEC *made = nullptr;
    const uint32_t status = readForm(session, database, noteId, document, note, &made);
    if (own) VSFNoteClose(note);
    if (status != ZKSUCCESS) return status;
    if (document == nullptr) ZKIDbInfoAddSpec(database->dbInfo, ZKI_SPEC_FORM, &made->head);
    *spec = made;
    return ZKSUCCESS;
}

uint32_t ZKISubformGetSpec(DATABASE *database, NOTEID noteId, FORMSPEC **spec) {
    *spec = nullptr;
    if (auto *kept = reinterpret_cast<FORMSPEC *>(
            ZKIDbInfoFindSpec(database->dbInfo, ZKI_SPEC_FORM, noteId));
        kept != nullptr) {
        if (kept->head.deleted != 0 || kept->kind != ZKIDESIGN_SUBFORM)
            return ZKFAIL_INVALID_SUBFORM;
        kept->database = database;
        *spec = kept;
        return ZKSUCCESS;
    }
    uint32_t kind = 0;
    VHANDLE note = 0;
    const uint32_t opened = ZKIDesignNoteGetFlagsExt(database, noteId, &kind, &note);
    if (opened != ZKSUCCESS || (kind & ZKIDESIGN_SUBFORM) == 0) {
        if (note != 0) VSFNoteClose(note);
        return ZKIRanOutOfMemory(opened) ? opened : ZKFAIL_INVALID_SUBFORM;
    }
    FORMSPEC *made = newSpec(database, noteId, ZKIDESIGN_SUBFORM);
    uint32_t status = made == nullptr ? ZKFAIL_OUT_OF_MEMORY : readNames(note, made);
    if (status == ZKFAIL_INVALID_FORM) status = ZKFAIL_INVALID_SUBFORM;
    uint32_t count = 0;
    if (status == ZKSUCCESS) {
        ZKISubformGetDesignFlags(note, made);
        // Every "$Body" item is walked, so the table is sized by the whole body; a subform
        // without a body has no fields.
        status = ZKIFormNoteSizeofFieldTable(note, &count);
        if (status == ZKFAIL_NOT_FOUND) status = ZKSUCCESS;
    }
    if (status == ZKSUCCESS) status = allocateTable(made, count);
    if (status == ZKSUCCESS && count != 0) status = fillSubformTable(database, note, made, count);
    VSFNoteClose(note);
    if (status != ZKSUCCESS) {
        ClearForm(made);
        return status;
    }
    ZKIDbInfoAddSpec(database->dbInfo, ZKI_SPEC_FORM, &made->head);
    *spec = made;
    return ZKSUCCESS;
}

uint32_t _ZKISubformGetSpecByName(SESSION *session, DATABASE *database, const char *name,
                                  uint32_t length, FORMSPEC **spec) {
    *spec = nullptr;
    const char *lookup = name;
    if (length == 0) {
        if (strnlen(name, ZKMAXLEN_DESIGN_NAME) >= ZKMAXLEN_DESIGN_NAME) return ZKFAIL_OVERFLOW;
    } else {
        if (length >= ZKMAXLEN_DESIGN_NAME) return ZKFAIL_OVERFLOW;
        std::memcpy(session->scratch, name, length);
        session->scratch[length] = '\0';
        lookup = session->scratch;
    }
    NOTEID noteId = 0;
    if (VIFFindDesignNote(database->vantraHandle, lookup, VNOTE_CLASS_FORM, &noteId) != VNOERROR)
        return ZKFAIL_NOT_FOUND;
    return ZKISubformGetSpec(database, noteId, spec);
}

FIELDSPEC *ZKIFormSpecGetFieldSpec(const FORMSPEC *spec, uint32_t n) {
    if (n == 0 || n > spec->totalFields) return nullptr;
    if (spec->insertedSubforms == 0) return n <= spec->entryCount ? &spec->entries[n - 1] : nullptr;
    const bool withSubforms = spec->database->options.readSubformFields != 0;
    uint32_t passed = 0;
    for (uint32_t i = 0; i < spec->entryCount; ++i) {
        FIELDSPEC *entry = &spec->entries[i];
        if (entry->subform == nullptr) {
            if (passed == n - 1) return entry;
            ++passed;
        } else if (withSubforms) {
            const FORMSPEC *subform = entry->subform;
            if (passed + subform->entryCount > n - 1) return &subform->entries[n - 1 - passed];
            passed += subform->entryCount;
        }
    }
    return nullptr;
}

uint32_t ZKIFormSpecFieldCount(const FORMSPEC *spec) {
    if (spec->database->options.readSubformFields != 0) return spec->totalFields;
    return spec->entryCount - spec->insertedSubforms;
}

}  // extern "C"
