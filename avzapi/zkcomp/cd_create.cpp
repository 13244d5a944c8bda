// Encoding a record and placing it in a composite's segments.
#include <cstdlib>
#include <cstring>

#include "zkcomp/cdrecord.h"
#include "zkods/cd_bytes.h"

// Encodes a caller's record and stores it in the segment offered through *segment or in a new one.
// A record that fits leaves *segment as it was; otherwise *segment receives a new segment, which
// is not linked into the composite here. If encoding or allocation fails, *segment is unchanged.
uint32_t ZKICDEncode(SESSION *session, uint32_t type, void *structure, zkcomp::RecordBytes &record);

namespace {

// True when a segment can take `size` more bytes in its spare room.
bool hasRoomFor(const COMPSEGMENT *segment, uint32_t size) {
    // The comparison is strict, so a spare block is never filled to its last byte.
    return segment != nullptr && segment->spareRoom != 0 && segment->direct != nullptr &&
           segment->firstOffset == 0 && segment->bytesUsed + size < ZKI_COMP_SPARE_BLOCK;
}

}  // namespace

extern "C" {

uint32_t _CompCreate(SESSION *session, COMPOSITE *composite, uint32_t type, void *structure,
                     COMPSEGMENT **segment) {
    zkcomp::RecordBytes record;
    uint32_t status;
    if (session->interfaceVersion < ZKI_VERSION_NEW_LAYOUTS &&
        (type == ZKI_CD_PABDEF || type == ZKI_CD_DOCLINK) && structure != nullptr) {
        // Older callers' layouts are encoded from a working copy in the current layout.
        union {
            ZKCDPABDEF pabdef;
            ZKCDDOCLINK doclink;
        } work{};
        BCKWCDRecordConvertOldToNew(session->interfaceVersion, type, structure, &work);
        status = ZKICDEncode(session, type, &work, record);
    } else {
        status = ZKICDEncode(session, type, structure, record);
    }
    if (status != ZKSUCCESS) return status;
    // Records take an even number of bytes: 7 encoded bytes use 8, the last one zero.
    const uint32_t size = record.size() + (record.size() & 1u);

    COMPSEGMENT *offered = *segment;
    if (hasRoomFor(offered, size)) {
        unsigned char *at = offered->direct + offered->bytesUsed;
        std::memcpy(at, record.data(), record.size());
        if (size != record.size()) at[record.size()] = 0;
        offered->bytesUsed += size;
        if (offered->count != ZKI_COMP_UNCOUNTED) ++offered->count;
        return ZKSUCCESS;
    }
    // Closing the offered segment keeps a later, smaller record from slipping in ahead of this
    // one.
    if (offered != nullptr) offered->spareRoom = 0;
    const bool spare =
        size < ZKI_COMP_SPARE_BLOCK && (offered != nullptr || composite->segments == nullptr);
    COMPSEGMENT *fresh = ZKICompNewSegment();
    // calloc also supplies the zero padding byte of an odd record.
    auto *memory =
        static_cast<unsigned char *>(std::calloc(1, spare ? ZKI_COMP_SPARE_BLOCK : size));
    if (fresh == nullptr || memory == nullptr) {
        // Either pointer may be null here, which free accepts.
        std::free(fresh);
        std::free(memory);
        return ZKFAIL_OUT_OF_MEMORY;
    }
    std::memcpy(memory, record.data(), record.size());
    fresh->direct = memory;
    fresh->bytesUsed = size;
    fresh->count = 1;
    fresh->spareRoom = spare ? 1 : 0;
    fresh->ownsMemory = 1;
    *segment = fresh;
    return ZKSUCCESS;
}

}  // extern "C"
