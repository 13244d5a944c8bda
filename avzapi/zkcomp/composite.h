// The open rich-text value (COMPOSITE): the compound-document records of one rich-text field of
// an open document, kept as a list of buffer segments, and the cursors that walk them.
//
// A segment's bytes live in a platform memory block (read in place from a note's item value, or
// owned) or in ordinary heap memory. Records are walked by their stored headers; every header is
// checked against the end of its segment before it is believed, so a damaged record stream gives
// ZKFAIL_BAD_FORMAT instead of a hang or an over-read.
//
// Segments never share owned memory: cutting a segment at a record copies the tail of owned
// memory into a segment of its own, so freeing one half never frees what the other half reads.
// A segment that reads a note's item value in place does not own it; the note keeps every value
// (also of deleted items) where it is until the note closes.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/session.h"

// A record count not yet known.
inline constexpr uint32_t ZKI_COMP_UNCOUNTED = 0xFFFFFFFFu;
// The records of one rich-text item take at most this many bytes.
inline constexpr uint32_t ZKI_COMP_ITEM_MAX = 60000;
// Heap blocks that take further records in place are this large.
inline constexpr uint32_t ZKI_COMP_SPARE_BLOCK = 1024;

struct COMPSEGMENT {
    VBLOCKID block;         // the memory block and the offset of the bytes in it
    uint32_t locked;        // 1 while the block is locked for reading
    unsigned char *direct;  // heap memory holding the bytes instead, or null
    uint32_t bytesUsed;     // bytes of records held, pads included
    uint32_t firstOffset;   // offset of the first record (2 behind a value's type word)
    uint32_t count;         // records held, or ZKI_COMP_UNCOUNTED
    uint32_t spareRoom;     // 1: `direct` is a ZKI_COMP_SPARE_BLOCK buffer open for records
    uint32_t ownsMemory;    // 1: the memory is freed with the segment
    COMPSEGMENT *next;
};

struct COMPCURSOR {
    COMPSEGMENT *segment;    // null: unset
    uint32_t index;          // 1-based within the segment; count + 1 after its last record
    uint32_t recordNumber;   // 1-based within the composite
    uint32_t offset;         // of the record from the segment's first record
    unsigned char *address;  // of the record's first byte
    uint16_t signature;
    uint32_t length;
    uint16_t pad;  // 1 when the length is odd
};

struct COMPOSITE;

// What the composite engine needs of the document a composite belongs to. The DOCUMENT record
// holds one of these and hands out its address (zkcomp/document_seam.h); tests make one over a
// platform note of their own.
struct ZKICOMPDOC {
    VHANDLE note;           // the document's platform note
    COMPOSITE *composites;  // the document's composites, newest first
    uint32_t modified;      // set when a composite of the document changes
    ZKHANDLE handle;        // the document's handle (composite property 3)
    DATABASE *database;     // the document's database (not owned)
};

struct COMPOSITE {
    ZKIOBJLINK link;        // handle and the session bucket's links
    ZKICOMPDOC *document;   // not owned
    COMPSEGMENT *segments;  // owned, in record order
    uint32_t modified;
    char *itemName;                        // owned; null: not bound to an item
    const ZKIVALUEFORMAT *itemAttributes;  // item flags of a write-back; null: none
    uint32_t currentRecord;                // of the record listing; 0: none
    COMPCURSOR walk;
    COMPCURSOR position;
    void *textListing;  // state of the text listing (owned; ZKICompFreeTextListing)
    COMPOSITE *nextInDocument;
    // Bumped by every change of the records; the walking cursor is trusted only at the count it
    // was set at.
    uint32_t changes;
    uint32_t walkChanges;
};

extern "C" {

// ---- Record headers ----

// Decodes the header at `record` (either output may be null).
void ZKICDGetSigLen(const void *record, uint32_t *length, uint16_t *signature);

// Decodes and checks the header of the record at `record`, of which `rest` bytes lie within its
// segment: the header must fit, and its length must cover the header and stay within `rest`.
bool ZKICDCheckedHeader(const unsigned char *record, uint32_t rest, uint16_t *signature,
                        uint32_t *length);

// ---- Segments ----

// A new zero-filled segment (not counted); null without memory.
COMPSEGMENT *ZKICompNewSegment(void);
// The address of the segment's first record; locks a memory block when it is not yet locked.
unsigned char *ZKICompSegmentRecords(COMPSEGMENT *segment);
void ZKICompSegmentUnlock(COMPSEGMENT *segment);
// Unlocks and frees the segment, with its memory when it owns it.
void ZKICompFreeSegment(COMPSEGMENT *segment);
// The number of records of the composite, counting uncounted segments; a status on damage.
uint32_t ZKICompCountAll(COMPOSITE *composite, uint32_t *count);
// Counts a change of the records: the walking cursor is set afresh before it is used again.
void ZKICompChanged(COMPOSITE *composite);

// ---- Walking and positioning ----

uint32_t CompCountFields(COMPSEGMENT *segment);
uint32_t CompRecords(COMPOSITE *composite, COMPCURSOR *cursor);
uint32_t CompGetRecord(COMPOSITE *composite, uint32_t recordNumber, uint32_t append);
uint32_t CompSplit(COMPOSITE *composite, COMPSEGMENT **after);

// ---- Text listing ----

// Frees the composite's text-listing state (ZKCompositeListText).
void ZKICompFreeTextListing(COMPOSITE *composite);

// ---- Paragraph ids and hotspots ----

uint32_t ZKICompGetMaxPABID(COMPOSITE *composite, uint32_t recordNumber, uint32_t *maximum);
uint32_t ZKICompMovePABIDs(COMPOSITE *composite, uint32_t first, uint32_t count, int32_t offset,
                           uint32_t *maximum);
uint32_t ZKIPABTranlateList(uint32_t direction, uint32_t *listKind, uint16_t *flags);
uint32_t ZKICompSynchHotspots(COMPOSITE *composite);

}  // extern "C"
