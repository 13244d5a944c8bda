// The form an index makes for the documents it stores when it was told to bind them to a form
// that does not exist yet: a labelled field per binding, each on a paragraph of its own.
#include <cstring>

#include "vantra/vnote.h"
#include "zkcomp/cd_bytes.h"
#include "zkconv/types/valuetypes.h"
#include "zkform/form_create.h"
#include "zkmeta/design.h"

using zkcomp::RecordBytes;

namespace {

constexpr uint16_t kParagraphId = 1;
constexpr uint32_t kOneInch = 1440;  // twips
constexpr uint32_t kDefaultFont = 0x0100000A;
constexpr uint16_t kFieldFlags = 0x0082;  // editable, design form record bit
constexpr uint16_t kListDelimiters = 0x3006;

// A record of `size` bytes with a 4-byte header; its place in the body (zero-filled).
unsigned char *longRecord(RecordBytes &body, uint16_t signature, uint32_t size) {
    unsigned char *record = body.grow(size + (size & 1u));
    if (record == nullptr) return nullptr;
    zkcomp::set16(record, signature);
    zkcomp::set16(record + 2, size);
    return record;
}

// The paragraph definition every field line uses: one inch in from the left, a tab stop at half
// an inch.
void putParagraphDefinition(RecordBytes &body) {
    unsigned char *record = longRecord(body, 0xFF82, 70);
    if (record == nullptr) return;
    zkcomp::set16(record + 4, kParagraphId);
    zkcomp::set16(record + 14, kOneInch);  // left margin
    zkcomp::set16(record + 18, kOneInch);  // first-line left margin
    zkcomp::set16(record + 22, kOneInch / 2);
}

void putLine(RecordBytes &body, const ZKINEWFORMFIELD &field) {
    const unsigned char reference[] = {0x83, 4, kParagraphId, 0};
    body.put(reference, sizeof reference);
    // The label: the name, a colon and a tab.
    const uint32_t label = field.nameLength + 2u;
    if (unsigned char *text = longRecord(body, 0xFF85, 8 + label)) {
        zkcomp::set32(text + 4, kDefaultFont);
        std::memcpy(text + 8, field.name, field.nameLength);
        text[8 + field.nameLength] = ':';
        text[9 + field.nameLength] = '\t';
    }
    if (unsigned char *record = longRecord(body, 0xFF8A, 36 + field.nameLength)) {
        zkcomp::set16(record + 4, kFieldFlags);
        zkcomp::set16(record + 6, GetVantraType(field.valueType));
        zkcomp::set16(record + 8, kListDelimiters);
        zkcomp::set32(record + 18, kDefaultFont);
        zkcomp::set16(record + 30, field.nameLength);
        std::memcpy(record + 36, field.name, field.nameLength);
    }
}

uint32_t platformStatus(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

uint32_t writeForm(SESSION *session, VHANDLE note, const char *formName,
                   const ZKINEWFORMFIELD *fields, uint32_t count) {
    const uint16_t noteClass = VNOTE_CLASS_FORM;
    uint32_t status = platformStatus(VSFNoteSetInfo(note, VNOTE_INFO_CLASS, &noteClass));
    if (status == ZKSUCCESS)
        status = _ZKIDesignNoteSetTitle(session, note, formName, nullptr, nullptr, 0);
    if (status == ZKSUCCESS) status = ZKIFormAppendInfo(note, ZKCOLOR_WHITE, 0, 0);
    if (status != ZKSUCCESS) return status;
    RecordBytes body;
    putParagraphDefinition(body);
    bool first = true;
    for (uint32_t i = 0; i < count; ++i) {
        if (fields[i].name == nullptr || fields[i].nameLength == 0) continue;
        if (!first) body.put("\x81\x02", 2);
        first = false;
        putLine(body, fields[i]);
    }
    if (body.failed()) return ZKFAIL_OUT_OF_MEMORY;
    return platformStatus(
        VSFItemAppend(note, 0, "$Body", 5, VTYPE_COMPOSITE, body.data(), body.size()));
}

}  // namespace

extern "C" {

uint32_t _CreateForm(SESSION *session, DATABASE *database, const char *formName,
                     const ZKINEWFORMFIELD *fields, uint32_t count, FORMSPEC **spec) {
    *spec = nullptr;
    VHANDLE note = VNULLHANDLE;
    if (const VSTATUS status = VSFNoteCreate(database->vantraHandle, &note); status != VNOERROR)
        return VERR(status);
    uint32_t status = writeForm(session, note, formName, fields, count);
    if (status == ZKSUCCESS) status = platformStatus(VSFNoteUpdate(note, 0));
    NOTEID noteId = 0;
    if (status == ZKSUCCESS) VSFNoteGetInfo(note, VNOTE_INFO_ID, &noteId);
    VSFNoteClose(note);
    if (status != ZKSUCCESS) return status;
    return _ZKIFormGetSpec(session, database, noteId, nullptr, spec);
}

}  // extern "C"
