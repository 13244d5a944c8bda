// The bridge between the conversion engine and rich text: every conversion whose source or target
// is a composite goes through _CompConvert (declared by the engine, zkconv/engine/rich_text.h),
// and composites are written back into their documents' items here.
#pragma once

#include <cstdint>

#include "zkcomp/composite.h"
#include "zkconv/engine/rich_text.h"
#include "zksess/session.h"

extern "C" {

// _CompConvert on the composite view of a document (null: none).
uint32_t ZKICompConvert(SESSION *session, ZKICOMPDOC *document, uint16_t sourceType,
                        uint32_t sourceLength, const void *source, uint16_t targetType,
                        uint32_t limit, void *output, uint32_t *length, const char *itemName,
                        uint32_t mode, const ZKIVALUEFORMAT *format);

// Writes the composite back as the document's rich-text items of its name (replacing the items
// there before), unless it is unbound. A failed write leaves the old items and removes what it
// appended. Returns 0 or the reported status.
uint32_t ZKICompWriteBack(SESSION *session, COMPOSITE *composite);

// Appends the composite's records to the note as rich-text items of the name with the item flags,
// each at most ZKI_COMP_ITEM_MAX bytes and ending between two records. Returns 0,
// ZKFAIL_PROGRAM for a record longer than an item, ZKFAIL_BAD_FORMAT for a damaged record, or
// the platform's status (masked).
uint32_t CompStoreItem(VHANDLE note, COMPOSITE *composite, const char *itemName,
                       uint16_t itemFlags);

// The length of the longest run of whole records from the start of `records` that is at most
// the smaller of `length` and ZKI_COMP_ITEM_MAX (pads counted); 0 when the first record alone is
// longer or a header is damaged.
uint32_t CompSplitBuffer(const unsigned char *records, uint32_t length);

// Extracts the text of the composite, or (composite null) of the document's rich-text items of
// the name. Paragraphs give the session's newline delimiter, tabs eight spaces. Modes
// (CONVF_ bits): CONVF_WRITE_ITEM appends the text as a text item of the name (summary up to the
// database's summary limit) with `itemFlags`; CONVF_ALLOCATE stores a new buffer (free it)
// through `buffer`, which is then a char **; otherwise `buffer` is the caller's (capacity
// *length when given and not 0, else 65500, plus the NUL), or null to count only. *length (may
// be null) receives the text's length. Returns 0 or a status.
uint32_t _CompConvertToText(SESSION *session, ZKICOMPDOC *document, const char *itemName,
                            uint16_t nameLength, COMPOSITE *composite, uint32_t *length,
                            void *buffer, uint32_t mode, uint16_t itemFlags);

}  // extern "C"
