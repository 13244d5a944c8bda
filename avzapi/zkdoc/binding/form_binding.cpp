// Binding a document to its form, deciding the value type of an item and finding its value.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"
#include "zkprox/proxy.h"
#include "zksupp/error.h"

namespace {

constexpr uint16_t kFormNameRoom = 129;  // "Form" holds at most 128 characters

// Comparing lengths first keeps a prefix from matching: "Form" (4) never equals "Forms" (5),
// whatever their first four letters. The names need no NUL at the given length.
bool sameNameCaseBlind(const char *a, std::size_t aLength, const char *b, std::size_t bLength) {
    return aLength == bLength && strncasecmp(a, b, aLength) == 0;
}

// Both codes index the conversion table, so the range tests must come before the lookup; a code
// outside the table reads as nothing and nothing reads as it.
bool readsAs(uint32_t stored, uint32_t wanted) {
    return stored < ZKI_TYPE_COUNT && wanted < ZKI_TYPE_COUNT &&
           implicit_convert[stored][wanted] != 0;
}

// All three kind bits take part in the test. Flags 0x0109 masked with 0x010A give 0x0108, computed
// and stored; flags 0x0102 keep the 0x0002 bit and match neither kind.
bool isComputedField(const FIELDSPEC *field) {
    const uint32_t kind = field->flags & ZKI_FIELD_KIND_BITS;
    return kind == ZKI_FIELD_COMPUTED_DISPLAY || kind == ZKI_FIELD_COMPUTED_STORED;
}

// The note id of the form named in the "Form" item: the cached spec, else the design note. A
// name no form of the database has is reported; running out of memory while looking is reported
// as itself.
uint32_t formByName(DATABASE *database, const char *name, FORMSPEC **cached, NOTEID *noteId) {
    const auto length = static_cast<uint16_t>(std::strlen(name));
    // A cached spec ends the search with the note id untouched. On a miss the lookup has set the
    // spec to null, which is how the caller tells the two successes apart.
    if (ZKIDbGetFormspecByFormName(database, name, length, cached) == ZKSUCCESS) return ZKSUCCESS;
    if (const VSTATUS status =
            VIFFindDesignNote(database->vantraHandle, name, VNOTE_CLASS_FORM, noteId);
        status != VNOERROR)
        return ZKError(status == VERR_MEMORY ? VERR(status) : ZKFAIL_INVALID_FORM);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

// Success does not mean that a form was bound: a spec that cannot be read, or a database without a
// default form, also returns 0. Callers have to test boundForm.
uint32_t _LoadDocumentForm(SESSION *session, DATABASE *database, DOCUMENT *document) {
    document->boundForm = nullptr;
    const VHANDLE note = document->comp.note;
    char name[kFormNameRoom] = {};
    NOTEID formId = 0;
    if (VSFItemGetText(note, "Form", name, sizeof name) > 0) {
        FORMSPEC *cached = nullptr;
        if (const uint32_t status = formByName(database, name, &cached, &formId);
            status != ZKSUCCESS)
            return status;
        if (cached != nullptr) {
            // GetFieldspec reads its options through the spec's database pointer, so the pointer
            // must be set before the spec is used for lookups.
            cached->database = database;
            document->boundForm = cached;
            return ZKSUCCESS;
        }
    } else if (VSFItemInfo(note, "$TITLE", 6, nullptr, nullptr, nullptr, nullptr) == VNOERROR) {
        // The form is stored in the document itself.
        document->formStored = 1;
        // This id is 0 for a created document not yet saved, which is why the test below accepts
        // formStored as well as a nonzero id.
        formId = document->noteId;
    } else if (VSFDbGetSpecialNoteID(database->vantraHandle, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_FORM,
                                     &formId) != VNOERROR) {
        formId = 0;
    }
    if (formId != 0 || document->formStored != 0) {
        FORMSPEC *spec = nullptr;
        if (_ZKIFormGetSpec(session, database, formId,
                            document->formStored != 0 ? document : nullptr, &spec) == ZKSUCCESS)
            document->boundForm = spec;
    }
    // The stored-form mark is withdrawn when its spec could not be read, so that it does not
    // describe a form the document is not bound to.
    if (document->formStored != 0 && document->boundForm == nullptr) document->formStored = 0;
    return ZKSUCCESS;
}

uint32_t ZKIDbGetFormspecByFormName(const DATABASE *database, const char *name, uint16_t length,
                                    FORMSPEC **spec) {
    *spec = nullptr;
    for (ZKIDESIGNSPEC *kept = database->dbInfo->specs[ZKI_SPEC_FORM]; kept != nullptr;
         kept = kept->next) {
        // The list links the common spec head; the cast relies on every entry of this chain being
        // a FORMSPEC that begins with that head. The caller gets the listed spec itself, not a
        // copy.
        auto *form = reinterpret_cast<FORMSPEC *>(kept);
        if (form->name != nullptr &&
            sameNameCaseBlind(form->name, form->nameLength, name, length)) {
            *spec = form;
            return ZKSUCCESS;
        }
    }
    return ZKFAIL_NOT_FOUND;
}

// Searches depth first in entry order, and the first match wins. With entries A, a subform holding
// B, then B, a search for B gives the subform's field while subform fields are read, and the
// form's own B otherwise.
FIELDSPEC *GetFieldspec(const FORMSPEC *form, const char *name, uint16_t length) {
    if (form == nullptr) return nullptr;
    const bool withSubforms = form->database->options.readSubformFields != 0;
    for (uint32_t i = 0; i < form->entryCount; ++i) {
        FIELDSPEC *entry = &form->entries[i];
        if (entry->subform != nullptr) {
            if (!withSubforms) continue;
            // The nested call reads its options through this pointer before it looks at any entry,
            // so the parent's database is passed down first.
            entry->subform->database = form->database;
            if (FIELDSPEC *found = GetFieldspec(entry->subform, name, length)) return found;
        } else if (entry->name != nullptr &&
                   sameNameCaseBlind(entry->name, entry->nameLength, name, length)) {
            return entry;
        }
    }
    return nullptr;
}

uint32_t GetItemType(const FORMSPEC *form, const char *name, const uint32_t *expected,
                     uint32_t *itemType, const DATAFIELD *cached, const ZKIVALUEFORMAT **format,
                     FIELDSPEC **field) {
    *itemType = 0;
    if (format != nullptr) *format = nullptr;
    if (field != nullptr) *field = nullptr;
    const uint32_t wanted = expected != nullptr ? *expected : 0;
    if (form == nullptr) {
        // An expected type is checked against the range only without a form. With one, a field
        // that was found refuses an out-of-range type through readsAs, as ZKFAIL_INVALID_FIELD.
        if (wanted >= ZKI_TYPE_COUNT) return ZKFAIL_ILLEGAL_ENUM;
        *itemType = wanted;
        return ZKSUCCESS;
    }
    FIELDSPEC *found = nullptr;
    // A value cached while a form was bound brings its field and type along and saves the search.
    // One cached without a form has no binding to offer, so the name is looked up.
    if (cached != nullptr && cached->bound != 0) {
        found = cached->field;
        *itemType = cached->itemType;
    } else {
        const std::size_t length = std::strlen(name);
        found = GetFieldspec(form, name, static_cast<uint16_t>(length));
        if (found != nullptr) {
            *itemType = found->valueType;
        } else if (sameNameCaseBlind(name, length, ZKI_EXECUTE_ITEM, ZKI_EXECUTE_ITEM_LENGTH)) {
            // The execute result is no field of any form.
            *itemType = wanted;
            // Returning here passes by the zero check below, so an execute result asked for
            // without an expected type succeeds with type 0.
            return ZKSUCCESS;
        }
    }
    if (found != nullptr) {
        if (format != nullptr) *format = &found->format;
        if (field != nullptr) *field = found;
    }
    if (*itemType == 0) return ZKFAIL_INVALID_FIELD;
    // The type goes back to 0 on a mismatch, but field and format stay filled, so the return code
    // decides whether the outputs count.
    if (wanted != 0 && !readsAs(*itemType, wanted)) {
        *itemType = 0;
        return ZKFAIL_INVALID_FIELD;
    }
    return ZKSUCCESS;
}

// Ownership differs by source. A computed result is a fresh handle with release 1, which the
// caller frees through ZKIReleaseItemValue. A stored value stays in the note's block and an
// execute result stays with the document, both with release 0, so neither may outlive its holder.
uint32_t GetItemInfo(DOCUMENT *document, const char *name, uint16_t length, uint32_t wanted,
                     const FIELDSPEC *field, ZKIITEMVALUE *value) {
    *value = {};
    if (sameNameCaseBlind(name, length, "$FILE", 5) || sameNameCaseBlind(name, length, "$REF", 4))
        return ZKFAIL_INVALID_ITEM;
    const VHANDLE note = document->comp.note;
    // A non-null formula implies a non-null field, which lets the condition below pass the field
    // to isComputedField without a test of its own.
    const void *formula = field != nullptr ? field->formulas[ZKI_FORMULA_DEFAULT] : nullptr;
    if (formula != nullptr && isComputedField(field) &&
        VSFItemInfo(note, name, length, nullptr, nullptr, nullptr, nullptr) != VNOERROR) {
        // A computed field that is not stored is evaluated from its formula.
        VHANDLE result = 0;
        uint16_t resultLength = 0;
        const uint32_t status =
            ZKIEvaluate(formula, note, &result, &resultLength, nullptr, nullptr, nullptr);
        if (status != ZKSUCCESS) return ZKError(status);
        const uint16_t type = GetZKType(ZKI_KVDataTypeRead(OSLockObject(result), 1));
        OSUnlockObject(result);
        if (wanted != 0 && !readsAs(type, wanted)) {
            // The output is still empty here, so the caller could not free this result; it has to
            // go before the return.
            OSMemFree(result);
            return ZKFAIL_INVALID_ITEM;
        }
        *value = {type, resultLength, {result, 0}, 1, {}};
        return ZKSUCCESS;
    }

    VBLOCKID item{};
    VBLOCKID block{};
    uint16_t typeWord = 0;
    uint32_t valueLength = 0;
    VSTATUS status = VSFItemInfo(note, name, length, &item, &typeWord, &block, &valueLength);
    // A note can hold several items of one name. Each one whose type does not read as wanted is
    // passed over, with item serving both as the place to go on from and as the next result.
    while (status == VNOERROR && wanted != 0 && !readsAs(GetZKType(typeWord), wanted))
        status = VSFItemInfoNext(note, item, name, length, &item, &typeWord, &block, &valueLength);
    if (status != VNOERROR) {
        // The execute result is tried only after the stored items, so a fitting stored item of
        // that name comes first.
        if (document->executeResult != 0 && length == ZKI_EXECUTE_ITEM_LENGTH &&
            std::memcmp(name, ZKI_EXECUTE_ITEM, length) == 0) {
            const uint16_t type =
                GetZKType(ZKI_KVDataTypeRead(OSLockObject(document->executeResult), 1));
            OSUnlockObject(document->executeResult);
            if (wanted != 0 && !readsAs(type, wanted)) return ZKFAIL_INVALID_ITEM;
            *value = {type, document->executeLength, {document->executeResult, 0}, 0, {}};
            return ZKSUCCESS;
        }
        // Absence is an ordinary answer and goes unreported; fillText, for one, takes it as the
        // sign to drop the field record. Other platform failures are reported.
        if (VERR(status) == VERR_ITEM_NOT_FOUND) return ZKFAIL_INVALID_ITEM;
        return ZKError(VERR(status));
    }
    // User-data values (type word 0x0700) are read as text whole: this platform stores them
    // without a header.
    *value = {GetZKType(typeWord), valueLength, block, 0, item};
    return ZKSUCCESS;
}

// Fits values from every source, since only those marked for release are freed. Clearing the
// record makes a second call harmless. Unlock the value before calling this.
void ZKIReleaseItemValue(ZKIITEMVALUE *value) {
    if (value->release != 0 && value->block.pool != 0) OSMemFree(value->block.pool);
    *value = {};
}

const unsigned char *ZKIItemValueLock(const ZKIITEMVALUE &value) {
    // The offset matters for stored values, which can lie inside a larger block; computed and
    // execute results start at 0.
    return static_cast<const unsigned char *>(OSLockObject(value.block.pool)) + value.block.offset;
}

void ZKIItemValueUnlock(const ZKIITEMVALUE &value) {
    OSUnlockObject(value.block.pool);
}

unsigned char *ZKIItemValueHostCopy(const ZKIITEMVALUE &value, uint32_t *length) {
    *length = value.length >= 2 ? value.length - 2 : 0;
    // The extra byte holds the NUL and keeps the request above zero, so null can only mean that
    // memory ran out. A value of 10 bytes gives a length of 8 and a buffer of 9; one shorter than
    // its type word gives 0 and 1.
    auto *copy = static_cast<unsigned char *>(std::malloc(*length + 1u));
    if (copy == nullptr) return nullptr;
    // Locked only after the allocation succeeded, so the early return leaves no lock behind.
    const unsigned char *stored = ZKIItemValueLock(value);
    ZKIValueCanonToHost(value.type, stored + 2, *length, copy);
    ZKIItemValueUnlock(value);
    copy[*length] = 0;
    // The copy no longer depends on the value, so a caller may release the value first, as
    // fillText does.
    return copy;
}

}  // extern "C"
