// Computing a document's fields with its bound form: default values when it is created, stored
// computed fields and input translations when it is stored, display-only fields whenever it is
// computed (and removed before the note is stored, back again after).
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkdoc/document.h"
#include "zkprox/proxy.h"

namespace {

// What one field needs in one computation.
enum class Work { None, Formula, Translation, Lookup };

Work workFor(const FIELDSPEC *field, bool isNew, uint32_t mode) {
    const uint32_t kind = field->flags & ZKI_FIELD_KIND_BITS;
    if (isNew) return field->formulas[ZKI_FORMULA_DEFAULT] != nullptr ? Work::Formula : Work::None;
    if (kind == ZKI_FIELD_COMPUTED_STORED && mode >= ZKI_COMPUTE_PREPARE) return Work::Formula;
    if ((field->flags & ZKFIELDF_EDITABLE) != 0 &&
        field->formulas[ZKI_FORMULA_TRANSLATION] != nullptr && mode != ZKI_COMPUTE_OPEN &&
        mode != ZKI_COMPUTE_AFTER_SAVE)
        return Work::Translation;
    if (kind == ZKI_FIELD_COMPUTED_DISPLAY) return Work::Formula;
    return Work::Lookup;
}

bool hasItem(VHANDLE note, const FIELDSPEC *field) {
    return VSFItemInfo(note, field->name, field->nameLength, nullptr, nullptr, nullptr, nullptr) ==
           VNOERROR;
}

uint32_t writeMarker(VHANDLE note, const char *name) {
    if (VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)), nullptr, nullptr, nullptr,
                    nullptr) == VNOERROR)
        return ZKSUCCESS;
    const VSTATUS status = VSFItemSetText(note, name, "1", 65535);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

ZKIITEMTARGET targetOf(DOCUMENT *document) {
    return {document, document->comp.note, document->comp.database->options.summaryLimit};
}

}  // namespace

extern "C" {

uint32_t ZKIEvaluate(const void *formula, VHANDLE note, VHANDLE *result, uint16_t *length,
                     uint32_t *matches, uint32_t *shouldDelete, uint32_t *modified) {
    if (result != nullptr) *result = 0;
    VHANDLE compute = 0;
    // A form's formulas are the database's design, not the caller's: they reach nothing beyond
    // the document (no variable, no mail).
    VSTATUS status = VSFComputeStart(VCOMPUTE_REACH_DESIGN, formula, &compute);
    if (status != VNOERROR) return VERR(status);
    VBOOL match = VFALSE;
    VBOOL remove = VFALSE;
    VBOOL changed = VFALSE;
    status = VSFComputeEvaluate(compute, note, result, length, &match, &remove, &changed);
    VSFComputeStop(compute);
    if (matches != nullptr) *matches = match != VFALSE ? 1 : 0;
    if (shouldDelete != nullptr) *shouldDelete = remove != VFALSE ? 1 : 0;
    if (modified != nullptr) *modified = changed != VFALSE ? 1 : 0;
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t _ItemCompute(SESSION *session, DOCUMENT *document, const FIELDSPEC *field,
                      const void *formula) {
    if (formula == nullptr) return ZKFAIL_NO_ACTION;
    VHANDLE result = 0;
    uint16_t length = 0;
    const uint32_t evaluated =
        ZKIEvaluate(formula, document->comp.note, &result, &length, nullptr, nullptr, nullptr);
    if (evaluated != ZKSUCCESS) return evaluated;
    auto *bytes = static_cast<unsigned char *>(OSLockObject(result));
    const uint16_t type = GetZKType(ZKI_KVDataTypeRead(bytes, 1));
    const uint32_t dataLength = length >= 2 ? length - 2u : 0u;
    // The result is ours: its canonical value becomes the engine's host order in place.
    ZKIValueCanonToHost(type, bytes + 2, dataLength, bytes + 2);
    const ZKIITEMTARGET target = targetOf(document);
    const uint32_t status = _DataConvert(
        session, &target, type, dataLength, bytes + 2, CONVF_WRITE_ITEM | CONVF_REPLACE,
        field->name, &field->format, static_cast<uint16_t>(field->valueType), 0, nullptr, nullptr);
    OSUnlockObject(result);
    OSMemFree(result);
    return status;
}

uint32_t _DocCompute(SESSION *session, DOCUMENT *document, uint32_t mode) {
    FORMSPEC *form = document->boundForm;
    if (document->compute == 0 || form == nullptr) return ZKSUCCESS;
    const bool isNew = document->newDocument != 0 || mode == ZKI_COMPUTE_CREATE;
    if (isNew ? form->defaultStep == 0 : form->translationStep == 0) return ZKSUCCESS;
    // The field walk reads the subform option of the document's own database record.
    form->database = document->comp.database;
    const VHANDLE note = document->comp.note;
    if ((form->libraryFlags & ZKFORMF_ANONYMOUS) != 0)
        if (const uint32_t status = writeMarker(note, "$Anonymous"); status != ZKSUCCESS)
            return status;
    if (form->conflictAction == 1)
        if (const uint32_t status = writeMarker(note, "$ConflictAction"); status != ZKSUCCESS)
            return status;

    uint32_t firstDisplay = 0;
    for (uint32_t n = 1;; ++n) {
        const FIELDSPEC *field = ZKIFormSpecGetFieldSpec(form, n);
        if (field == nullptr) break;
        const uint32_t kind = field->flags & ZKI_FIELD_KIND_BITS;
        if (!isNew && kind == ZKI_FIELD_COMPUTED_DISPLAY && firstDisplay == 0) firstDisplay = n;
        bool failed = false;
        switch (workFor(field, isNew, mode)) {
            case Work::None:
                break;
            case Work::Formula:
                failed = _ItemCompute(session, document, field,
                                      field->formulas[ZKI_FORMULA_DEFAULT]) != ZKSUCCESS;
                break;
            case Work::Translation:
                failed = _ItemCompute(session, document, field,
                                      field->formulas[ZKI_FORMULA_TRANSLATION]) != ZKSUCCESS;
                break;
            case Work::Lookup:
                failed = !hasItem(note, field);
                break;
        }
        // A field that could not be computed keeps the value it has; only a missing one is
        // written empty, so that every field of a bound document is there.
        if (failed && !hasItem(note, field)) {
            const ZKIITEMTARGET target = targetOf(document);
            const uint16_t targetType =
                field->valueType == ZKTYPE_COMPOSITE ? ZKTYPE_COMPOSITE : ZKTYPE_TEXT;
            _DataConvert(session, &target, ZKTYPE_TEXT, 0, "", CONVF_WRITE_ITEM | CONVF_REPLACE,
                         field->name, &session->format, targetType, 0, nullptr, nullptr);
        }
    }
    if (mode >= ZKI_COMPUTE_PREPARE && firstDisplay != 0) {
        // Display-only fields are never stored.
        for (uint32_t n = firstDisplay;; ++n) {
            const FIELDSPEC *field = ZKIFormSpecGetFieldSpec(form, n);
            if (field == nullptr) break;
            if ((field->flags & ZKI_FIELD_KIND_BITS) == ZKI_FIELD_COMPUTED_DISPLAY)
                VSFItemDelete(note, field->name, field->nameLength);
        }
    }
    return ZKSUCCESS;
}

}  // extern "C"
