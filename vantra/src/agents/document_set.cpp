/*
 * Works out which document ids an agent runs on from its search setting and an optional selection.
 * A time-based search, or an all-documents search without a selection, asks the database for its
 * table of modified notes, and a selection given with a time-based search then narrows the result.
 * Other searches take the selection as it stands. Both sources are ID tables that idsOfTable
 * flattens into vectors, and `until` is filled only when the database returned such a table.
 */
#include "agents/document_set.h"

#include <algorithm>
#include <iterator>

#include "vantra/vagent.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::agents {

namespace {

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the host's byte
// order matters: bytes 34 12 00 00 give 0x1234.
uint32_t dword(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every document saved after `since` (nothing: every document), deleted ones left out.
VSTATUS modifiedDocuments(VHANDLE db, const std::optional<TIMEDATE> &since,
                          std::vector<NOTEID> &ids, std::optional<TIMEDATE> &until) {
    ids.clear();
    TIMEDATE from{};
    if (since)
        from = *since;
    else
        TimeConstant(VTIME_CONST_WILDCARD, &from);
    VHANDLE table = VNULLHANDLE;
    TIMEDATE next{};
    const VSTATUS status = VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, from, &table, &next);
    // Nothing modified is a success with no ids, and `until` stays unset, so the caller gets no
    // new starting point.
    if (VERR(status) == VERR_NO_MODIFIED) return VNOERROR;
    if (status != VNOERROR) return status;
    until = next;
    const VSTATUS read = idsOfTable(table, ids);
    // The table is ours to destroy, whether or not its ids could be read.
    IDDestroyTable(table);
    return read;
}

}  // namespace

VSTATUS idsOfTable(VHANDLE table, std::vector<NOTEID> &out) {
    out.clear();
    const auto *p = static_cast<const uint8_t *>(OSLockObject(table));
    if (p == nullptr) return VERR_INVALID_HANDLE;
    // The header is read only from a block long enough to hold one.
    const uint32_t blockSize = OSMemGetSize(table);
    const uint32_t size = blockSize < VIDTABLE_HEADER_SIZE ? 0 : IDTableSizeP(p);
    // A block too short for a header arrives here as size 0, and a table claiming more bytes than
    // its block holds is refused as well.
    if (size == 0 || size > blockSize) {
        OSUnlockObject(table);
        return VERR_IDTABLE_BAD;
    }
    const uint32_t count = dword(p);
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const NOTEID id = dword(p + VIDTABLE_HEADER_SIZE + 4 * i);
        if ((id & VNOTEID_DELETED) == 0) out.push_back(id);
    }
    OSUnlockObject(table);
    return VNOERROR;
}

VSTATUS collectDocuments(VHANDLE db, uint16_t search, VHANDLE selection,
                         const std::optional<TIMEDATE> &since, DocumentSet &out) {
    out = DocumentSet{};
    const bool needsSelection = search == VAGENT_SEARCH_SELECTED || search == VAGENT_SEARCH_VIEW;
    if (needsSelection && selection == VNULLHANDLE) return VERR_AGENT_NO_SELECTION;

    std::vector<NOTEID> selected;
    if (selection != VNULLHANDLE) {
        const VSTATUS status = idsOfTable(selection, selected);
        if (status != VNOERROR) return status;
    }

    const bool modifiedSince = search == VAGENT_SEARCH_MODIFIED || search == VAGENT_SEARCH_NEW;
    const bool everyDocument = search == VAGENT_SEARCH_ALL || search == VAGENT_SEARCH_DATABASE;
    // An all-documents search with a selection skips the database, because the selection alone
    // already gives the answer.
    if (modifiedSince || (everyDocument && selection == VNULLHANDLE)) {
        std::vector<NOTEID> found;
        const VSTATUS status =
            modifiedDocuments(db, modifiedSince ? since : std::nullopt, found, out.until);
        if (status != VNOERROR) return status;
        if (selection == VNULLHANDLE) {
            out.ids = std::move(found);
        } else {
            // The intersection relies on both lists being ascending: found 4, 8, 12 and selected
            // 8, 12, 20 leave 8, 12.
            std::set_intersection(found.begin(), found.end(), selected.begin(), selected.end(),
                                  std::back_inserter(out.ids));
        }
        return VNOERROR;
    }
    // A search of its own that needs no documents, or the caller's selection alone.
    out.ids = std::move(selected);
    return VNOERROR;
}

}  // namespace vantra::agents
