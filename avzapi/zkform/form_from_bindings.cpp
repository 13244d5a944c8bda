// The form an index makes for the documents it stores when it was told to bind them to a form
// that does not exist yet: a labelled field per binding, each on a paragraph of its own.
#include <cstring>

#include "vantra/vcdrecords.h"
#include "vantra/vnote.h"
#include "zkconv/types/valuetypes.h"
#include "zkform/form_create.h"
#include "zkmeta/design.h"
#include "zkods/canonical_records.h"
#include "zkods/cd_bytes.h"

using zkcomp::RecordBytes;

namespace {

constexpr uint16_t kParagraphId = 1;
constexpr uint32_t kOneInch = 1440;  // twips
constexpr uint32_t kDefaultFont = 0x0100000A;
constexpr uint16_t kFieldFlags = 0x0082;  // editable, design form record bit
constexpr uint16_t kListDelimiters = 0x3006;
constexpr VCDPARAGRAPH kParagraph = {VCD_SIG_PARAGRAPH, 2};

// Appends `tail` as the last `tailLength` bytes of a record of `type` with `variable` bytes after
// its fixed part, then the pad byte of an odd length.
void putTail(RecordBytes &body, uint16_t type, const void *tail, uint32_t tailLength,
             uint32_t variable) {
    body.put(tail, tailLength);
    if (((ODSLength(type) + variable) & 1u) != 0) body.grow(1);
}

// Appends a record: its fixed part from `fixed` (whose length the caller set), then `tail`.
template <class Record>
void putRecord(RecordBytes &body, uint16_t type, const Record &fixed, const void *tail = nullptr,
               uint32_t tailLength = 0) {
    zkods::appendRecord(body, type, fixed);
    putTail(body, type, tail, tailLength, tailLength);
}

// The paragraph definition every field line uses: one inch in from the left, a tab stop at half
// an inch.
void putParagraphDefinition(RecordBytes &body) {
    VCDPABDEFINITION definition{};
    definition.signature = VCD_SIG_PABDEFINITION;
    definition.length = ODSLength(ODS_CDPABDEFINITION);
    definition.pabId = kParagraphId;
    definition.layout[3] = kOneInch;  // left margin
    definition.layout[5] = kOneInch;  // first-line left margin
    definition.tabs[0] = kOneInch / 2;
    putRecord(body, ODS_CDPABDEFINITION, definition);
}

void putLine(RecordBytes &body, const ZKINEWFORMFIELD &field) {
    VCDPABREFERENCE reference{};
    reference.signature = VCD_SIG_PABREFERENCE;
    reference.length = static_cast<uint8_t>(ODSLength(ODS_CDPABREFERENCE));
    reference.pabId = kParagraphId;
    putRecord(body, ODS_CDPABREFERENCE, reference);
    // The label: the name, a colon and a tab.
    VCDTEXT text{};
    text.signature = VCD_SIG_TEXT;
    text.length = static_cast<uint16_t>(ODSLength(ODS_CDTEXT) + field.nameLength + 2u);
    text.fontId = kDefaultFont;
    zkods::appendRecord(body, ODS_CDTEXT, text);
    body.put(field.name, field.nameLength);
    putTail(body, ODS_CDTEXT, ":\t", 2, field.nameLength + 2u);
    VCDFIELD record{};
    record.signature = VCD_SIG_FIELD;
    record.length = static_cast<uint16_t>(ODSLength(ODS_CDFIELD) + field.nameLength);
    record.flags = kFieldFlags;
    record.dataType = GetVantraType(field.valueType);
    record.listSeparator = kListDelimiters;
    record.fontId = kDefaultFont;
    record.nameLength = field.nameLength;
    putRecord(body, ODS_CDFIELD, record, field.name, field.nameLength);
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
        if (!first) putRecord(body, ODS_CDPARAGRAPH, kParagraph);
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
