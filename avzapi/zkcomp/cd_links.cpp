// Document links: their kind, the ids of older links kept in "$Links" and the layouts of older
// callers.
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkcomp/cdrecord.h"
#include "zkods/cd_bytes.h"

namespace {

// Size of one stored entry: 8 bytes of replica id, 16 of view id and 16 of document id, so entry 2
// starts 80 bytes after the count word.
constexpr uint32_t kLinkEntry = 40;

// The fields both layouts of a paragraph definition share, copied field by field either way.
template <class From, class To>
void copyParagraphFields(const From &from, To &to) {
    to.pab_id = from.pab_id;
    to.flags = from.flags;
    to.justification = from.justification;
    // The size is taken from the destination array, so the source array must be at least as long;
    // here both layouts hold six words, and likewise twenty tabs below.
    std::memcpy(to.layout, from.layout, sizeof to.layout);
    to.tab_count = from.tab_count;
    std::memcpy(to.tabs, from.tabs, sizeof to.tabs);
}

// The fields both layouts of a document link share.
template <class From, class To>
void copyLinkFields(const From &from, To &to) {
    std::memcpy(to.replica_id, from.replica_id, sizeof to.replica_id);
    std::memcpy(to.view_unid, from.view_unid, sizeof to.view_unid);
    std::memcpy(to.document_unid, from.document_unid, sizeof to.document_unid);
    to.comment_length = from.comment_length;
    // The pointer is copied, not the text: afterwards both structures name the same buffer, and no
    // new memory has to be freed.
    to.comment = from.comment;
}

}  // namespace

extern "C" {

// Each id is judged by its last two words alone, so {5, 6, 0, 0} counts as absent. A document id
// decides first: with one present the kind is 1 whatever the view id holds.
void ZKICDLinkGetType(const ZKCDDOCLINK *link, uint32_t *kind) {
    const bool noDocument = link->document_unid[2] == 0 && link->document_unid[3] == 0;
    const bool noView = link->view_unid[2] == 0 && link->view_unid[3] == 0;
    *kind = noDocument ? (noView ? 3 : 2) : 1;
}

uint32_t ZKIDocGetCDLINK2_NOTELINK(ZKICOMPDOC *document, uint32_t index, ZKCDDOCLINK *link) {
    if (document == nullptr || link == nullptr) return ZKFAIL_NULL_PARAMETER;
    VBLOCKID value{};
    uint16_t type = 0;
    uint32_t length = 0;
    // The 4 bytes are the two in front of the list and the two of its count; a shorter value would
    // make length - 4 below wrap to a huge number.
    if (VSFItemInfo(document->note, "$Links", 6, nullptr, &type, &value, &length) != VNOERROR ||
        type != VTYPE_NOTELINK_LIST || length < 4)
        return ZKFAIL_DATA_UNAVAIL;
    const auto *base = static_cast<const unsigned char *>(OSLockObject(value.pool));
    if (base == nullptr) return ZKFAIL_DATA_UNAVAIL;
    const unsigned char *list = base + value.offset + 2;
    const uint32_t count = zkcomp::get16(list);
    // The count is believed only as far as the value holds entries.
    const uint32_t held = (length - 4) / kLinkEntry;
    uint32_t status = ZKSUCCESS;
    // With a count of 5 but a value of 84 bytes, held is 80 / 40 = 2, so index 2 is refused
    // instead of being read past the end.
    if (index >= count || index >= held) {
        status = ZKFAIL_OVERFLOW;
    } else {
        const unsigned char *entry = list + 2 + index * kLinkEntry;
        // Words are fetched one at a time through get32, so the entry need not be aligned. The
        // link's kind and comment are left as they were.
        for (int i = 0; i < 2; ++i) link->replica_id[i] = zkcomp::get32(entry + 4 * i);
        for (int i = 0; i < 4; ++i) link->view_unid[i] = zkcomp::get32(entry + 8 + 4 * i);
        for (int i = 0; i < 4; ++i) link->document_unid[i] = zkcomp::get32(entry + 24 + 4 * i);
    }
    OSUnlockObject(value.pool);
    return status;
}

uint32_t BCKWCDRecordConvertOldToNew(uint32_t /*version*/, uint32_t type, const void *oldLayout,
                                     void *newLayout) {
    if (type == ZKI_CD_PABDEF) {
        auto *to = static_cast<ZKCDPABDEF *>(newLayout);
        copyParagraphFields(*static_cast<const ZKICDPABDEFOLD *>(oldLayout), *to);
        // The older layout has no such field, and the caller's memory may hold anything, so it
        // gets a defined value here.
        to->list_kind = 0;
        return ZKSUCCESS;
    }
    if (type == ZKI_CD_DOCLINK) {
        auto *to = static_cast<ZKCDDOCLINK *>(newLayout);
        copyLinkFields(*static_cast<const ZKICDDOCLINKOLD *>(oldLayout), *to);
        to->kind = 0;
        return ZKSUCCESS;
    }
    return ZKFAIL_NO_ACTION;
}

// The newer layout's list_kind and kind have no place in the older one and are dropped; converting
// there and back therefore turns them into 0.
uint32_t BCKWCDRecordConvertNewToOld(uint32_t /*version*/, uint32_t type, const void *newLayout,
                                     void *oldLayout) {
    if (type == ZKI_CD_PABDEF) {
        copyParagraphFields(*static_cast<const ZKCDPABDEF *>(newLayout),
                            *static_cast<ZKICDPABDEFOLD *>(oldLayout));
        return ZKSUCCESS;
    }
    if (type == ZKI_CD_DOCLINK) {
        copyLinkFields(*static_cast<const ZKCDDOCLINK *>(newLayout),
                       *static_cast<ZKICDDOCLINKOLD *>(oldLayout));
        return ZKSUCCESS;
    }
    return ZKFAIL_NO_ACTION;
}

}  // extern "C"
