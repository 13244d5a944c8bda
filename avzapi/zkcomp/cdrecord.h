// Library record structures to and from stored compound-document records: encoding with its
// checks, decoding, placement of a new record in a composite's segments, and document links.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"
#include "zkmeta/older_records.h"

// Library record types (type 11 is not used).
enum : uint32_t {
    ZKI_CD_RAW = 1,
    ZKI_CD_PABDEF = 2,
    ZKI_CD_PABREF = 3,
    ZKI_CD_PARAGRAPH = 4,
    ZKI_CD_TEXT = 5,
    ZKI_CD_DOCLINK = 6,
    ZKI_CD_OBJECT = 7,
    ZKI_CD_OBJECT_END = 8,
    ZKI_CD_DATA = 9,
    ZKI_CD_DATA_END = 10,
    ZKI_CD_FIELD = 12,
    ZKI_CD_PABNAME = 13,
    ZKI_CD_HOTSPOT = 14,
    ZKI_CD_BUTTON = 15,
    ZKI_CD_HOTSPOT_END = 16,
    ZKI_CD_FORMULA = 17,
    ZKI_CD_PAIR = 18,
    ZKI_CD_ACTIONSTYLE = 19,
};

// Caller API versions from which record kinds and layouts apply (ZKI_VERSION_NEW_LAYOUTS in
// zkmeta/older_records.h).
inline constexpr uint32_t ZKI_VERSION_HOTSPOTS = 0x20306;
inline constexpr uint32_t ZKI_VERSION_ACTIONS = 0x40106;

// The paragraph definition and document link as callers before ZKI_VERSION_NEW_LAYOUTS lay
// them out.
struct ZKICDPABDEFOLD {
    uint32_t pab_id;
    uint32_t flags;
    uint32_t justification;
    uint32_t layout[6];
    uint32_t tab_count;
    int32_t tabs[20];
};
struct ZKICDDOCLINKOLD {
    uint32_t replica_id[2];
    uint32_t view_unid[4];
    uint32_t document_unid[4];
    uint32_t comment_length;
    char *comment;
};

extern "C" {

// Encodes the structure as a record of the library type and places it: in `*segment` (the
// composite's last segment, offered when the record goes after the last record; may hold null)
// when it has spare room for it, else in new memory, whose new segment replaces *segment for the
// caller to link. Reports a formula error itself; other failures are returned. Nothing is placed
// after a failure.
uint32_t _CompCreate(SESSION *session, COMPOSITE *composite, uint32_t type, void *structure,
                     COMPSEGMENT **segment);

// Decodes the record under the cursor. *type in: the type wanted (0 any); out: the record's.
// *dataLength (may be null): the length of its variable part. `structure` may be null (type and
// length only); `pointerMode` points its texts into the record instead of copying them.
// ZKFAIL_INVALID_CONVERT for another type than asked (nothing filled), ZKFAIL_OVERFLOW for a
// missing buffer, ZKFAIL_BAD_FORMAT for a record too short for its kind.
uint32_t _CompData(SESSION *session, ZKICOMPDOC *document, const COMPCURSOR *cursor,
                   uint32_t pointerMode, uint32_t *type, uint32_t *dataLength, void *structure);

// The work of ZKCDRecordInsert, ZKCDRecordUpdate and ZKCDRecordDelete on a composite; the
// status is returned, not reported.
uint32_t ZKICDRecordInsertCore(SESSION *session, COMPOSITE *composite, uint32_t recordNumber,
                               uint32_t type, void *structure);
uint32_t ZKICDRecordUpdateCore(SESSION *session, COMPOSITE *composite, uint32_t recordNumber,
                               uint32_t type, void *structure);
uint32_t ZKICDRecordDeleteCore(COMPOSITE *composite, uint32_t recordNumber, uint32_t count);

// The kind of a link from its ids: 3 database, 2 view, 1 document.
void ZKICDLinkGetType(const ZKCDDOCLINK *link, uint32_t *kind);

// Copies entry `index` of the document's "$Links" item into the link's ids.
// ZKFAIL_NULL_PARAMETER, ZKFAIL_DATA_UNAVAIL (no such item), ZKFAIL_OVERFLOW (no such entry).
uint32_t ZKIDocGetCDLINK2_NOTELINK(ZKICOMPDOC *document, uint32_t index, ZKCDDOCLINK *link);

// ZKCDRecordMakeDoclink on a document's composite view (the structure in the caller's layout).
// Reports its failure.
uint32_t ZKICDMakeDoclinkCore(SESSION *session, ZKICOMPDOC *document, uint32_t viewNoteId,
                              uint32_t commentSize, ZKCDDOCLINK *doclink);

// Converts the paragraph definition (type 2) or document link (type 6) between the layout of a
// caller before ZKI_VERSION_NEW_LAYOUTS and the current one, field by field; other types give
// ZKFAIL_NO_ACTION.
uint32_t BCKWCDRecordConvertOldToNew(uint32_t version, uint32_t type, const void *oldLayout,
                                     void *newLayout);
uint32_t BCKWCDRecordConvertNewToOld(uint32_t version, uint32_t type, const void *newLayout,
                                     void *oldLayout);

}  // extern "C"
