// ZKCompositeConvertDocument: a document rendered as rich text through its form. The form's body
// is copied and its field records are filled, in order, from the form's fields: rich-text values
// are spliced in with their own records, every other value becomes a text run in the field's font
// and display format, and a field the document lacks is left out.
//
// The result is made aside and handed to the target document only when it is whole, so that a
// failure leaves the target's items and open composites as they were.
#include <cstdlib>
#include <cstring>

#include "vantra/vnote.h"
#include "zkcomp/cdrecord.h"
#include "zkcomp/composite_copy.h"
#include "zkcomp/composite_core.h"
#include "zkcomp/composite_records.h"
#include "zkconv/engine/engine.h"
#include "zkdoc/document.h"
#include "zkdoc/document_convert.h"
#include "zkform/formspec.h"
#include "zkods/cd_bytes.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/object_call.h"

namespace {

// Where a field record keeps its font id, in both layouts.
constexpr uint32_t kFieldFontAt = 18;

// A composite that belongs to no document and no session while it is built; freed unless handed
// on.
class Draft {
  public:
    Draft() = default;
    ~Draft() { ZKICompFreeSegments(composite_.segments); }
    Draft(const Draft &) = delete;
    Draft &operator=(const Draft &) = delete;
    COMPOSITE *get() { return &composite_; }
    COMPSEGMENT *release() {
        COMPSEGMENT *segments = composite_.segments;
        composite_.segments = nullptr;
        return segments;
    }

  private:
    COMPOSITE composite_{};
};

// Heap copies of the rich-text items `name` of a note.
uint32_t copyItems(VHANDLE note, const char *name, COMPOSITE *into) {
    COMPOSITE inPlace{};
    uint32_t status = ZKICompSegmentsFromItems(note, name, &inPlace.segments);
    if (status == ZKSUCCESS) status = ZKICompCopySegments(&inPlace, &into->segments);
    ZKICompFreeSegments(inPlace.segments);
    return status;
}

// The form's body, read from its design note.
uint32_t readBody(DATABASE *database, NOTEID formId, COMPOSITE *body) {
    VHANDLE note = VNULLHANDLE;
    const VSTATUS st = VSFNoteOpen(database->vantraHandle, formId, 0, &note);
    if (st != VNOERROR) return st & 0x3FFFu;
    const uint32_t status = copyItems(note, "$Body", body);
    VSFNoteClose(note);
    return status;
}

bool isFieldRecord(uint16_t signature) {
    return signature == ZKI_SIG_FIELD || signature == ZKI_SIG_FIELD_OLD;
}

// The signature and font of record n (the font only of a field record long enough to hold it).
uint32_t recordAt(COMPOSITE *c, uint32_t n, uint16_t *signature, uint32_t *font) {
    const uint32_t status = CompGetRecord(c, n, 0);
    if (status != ZKSUCCESS) return status;
    const COMPCURSOR &cursor = c->position;
    *signature = cursor.signature;
    *font = cursor.length >= kFieldFontAt + 4 ? zkcomp::get32(cursor.address + kFieldFontAt) : 0;
    CompGetRecord(c, 0xFFFFFFFFu, 0);
    return ZKSUCCESS;
}

// Replaces field record n by the document's rich-text value of the field. Gives the number of
// records put in its place.
uint32_t spliceRichText(SESSION *session, DOCUMENT *source, const FIELDSPEC *field, COMPOSITE *c,
                        uint32_t n, uint32_t *count) {
    Draft value;
    uint32_t status = copyItems(source->comp.note, field->name, value.get());
    if (status == ZKSUCCESS) status = ZKICompCountAll(value.get(), count);
    if (status != ZKSUCCESS) return ZKError(status);
    status = ZKICDRecordDeleteCore(c, n, 1);
    if (status != ZKSUCCESS) return ZKError(status);
    // The merge moves the value's paragraph ids above the ones the composite holds so far.
    return ZKICompositeMergeCore(session, c, n, value.get());
}

// Replaces field record n by a text run of the field's value in the record's font and the
// field's display format. ZKFAIL_INVALID_ITEM (not reported) when the document has no value.
uint32_t fillText(SESSION *session, DOCUMENT *source, const FIELDSPEC *field, uint32_t font,
                  COMPOSITE *c, uint32_t n) {
    ZKIITEMVALUE value{};
    uint32_t status =
        GetItemInfo(source, field->name, field->nameLength, field->valueType, field, &value);
    if (status != ZKSUCCESS) return status;
    const uint16_t type = value.type;
    uint32_t dataLength = 0;
    unsigned char *data = ZKIItemValueHostCopy(value, &dataLength);
    ZKIReleaseItemValue(&value);
    if (data == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
    char *text = nullptr;
    uint32_t length = 0;
    status = _DataConvert(session, nullptr, type, dataLength, data, CONVF_FETCH | CONVF_ALLOCATE,
                          nullptr, &field->format, ZKTYPE_TEXT, 0, &text, &length);
    std::free(data);
    if (status != ZKSUCCESS) return ZKError(status);
    ZKCDTEXT run{font, length, text};
    status = ZKICDRecordUpdateCore(session, c, n, ZKI_CD_TEXT, &run);
    std::free(text);
    return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
}

// Fills the field records of the body, the n-th field record from the n-th field of the form;
// the walk ends with the records or with the form's fields.
uint32_t fillFields(SESSION *session, DOCUMENT *source, const FORMSPEC *form, COMPOSITE *c) {
    uint32_t fieldNumber = 1;
    const FIELDSPEC *field = ZKIFormSpecGetFieldSpec(form, fieldNumber);
    for (uint32_t n = 1; field != nullptr; ++n) {
        uint16_t signature = 0;
        uint32_t font = 0;
        uint32_t status = recordAt(c, n, &signature, &font);
        if (status == ZKFAIL_DATA_UNAVAIL) return ZKSUCCESS;  // no record n: the body is done
        if (status != ZKSUCCESS) return ZKError(status);
        if (!isFieldRecord(signature)) continue;
        if (field->valueType == ZKTYPE_COMPOSITE) {
            uint32_t count = 0;
            status = spliceRichText(session, source, field, c, n, &count);
            if (status != ZKSUCCESS) return status;
            n = n + count - 1;  // the loop steps past the last record put in
        } else {
            status = fillText(session, source, field, font, c, n);
            if (status == ZKFAIL_INVALID_ITEM) {
                // The document has no such item: the field record goes.
                status = ZKICDRecordDeleteCore(c, n, 1);
                if (status != ZKSUCCESS) return ZKError(status);
                --n;
            } else if (status != ZKSUCCESS) {
                return status;
            }
        }
        field = ZKIFormSpecGetFieldSpec(form, ++fieldNumber);
    }
    return ZKSUCCESS;
}

// Copies every attachment ("$FILE" item) of the source note into the target note.
uint32_t copyAttachments(VHANDLE source, VHANDLE target) {
    VSTATUS failed = VNOERROR;
    const uint32_t status = ZKICompEachItem(source, "$FILE", [&](const ZKICOMPITEM &item) {
        failed = VSFItemCopy(target, item.item);
        return failed == VNOERROR;
    });
    if (failed != VNOERROR) return failed & 0x3FFFu;
    return status;
}

}  // namespace

extern "C" {

uint32_t ZKICompositeConvertDocumentCore(SESSION *session, DOCUMENT *source, ZKICOMPDOC *target,
                                         const char *itemName, ZKHANDLE *out) {
    const FORMSPEC *form = source->boundForm != nullptr ? source->boundForm : source->unboundForm;
    if (form == nullptr) return ZKError(ZKFAIL_FORM_UNAVAIL);
    uint32_t status = ZKICompCheckField(target, itemName);
    if (status != ZKSUCCESS) return status;
    Draft draft;
    status = readBody(source->comp.database, form->head.noteId, draft.get());
    if (status != ZKSUCCESS) return ZKError(status);
    status = fillFields(session, source, form, draft.get());
    if (status != ZKSUCCESS) return status;
    // Whole: the source's attachments go to another target, and the result replaces what the
    // target held under the name. A failure takes the attachments copied back out.
    const uint32_t attachments = ZKICompItemCount(target->note, "$FILE");
    if (&source->comp != target) {
        status = copyAttachments(source->comp.note, target->note);
        if (status != ZKSUCCESS) {
            ZKICompRemoveAppended(target->note, "$FILE", attachments);
            return ZKError(status);
        }
    }
    status = ZKICompAddReplacing(session, target, itemName, draft.release(), out);
    if (status != ZKSUCCESS) ZKICompRemoveAppended(target->note, "$FILE", attachments);
    return status;
}

ZKSTATUS ZKCompositeConvertDocument(ZKHANDLE source, ZKHANDLE target, const char *itemName,
                                    ZKHANDLE *composite) {
    return ZKICallBoundary([&]() -> uint32_t {
        ZKISessionCall call;
        if (!call) return call.status();
        if (composite == nullptr) return call.fail(ZKFAIL_NULL_PARAMETER);
        *composite = ZKNULLHANDLE;
        ZKICOMPDOC *into = call.find<ZKICompDocCall>(target);
        if (into == nullptr) return call.status();
        DOCUMENT *from = call.find<ZKIDocumentCall>(source);
        if (from == nullptr) return call.status();
        return call.report(
            ZKICompositeConvertDocumentCore(call.session(), from, into, itemName, composite));
    });
}

}  // extern "C"
