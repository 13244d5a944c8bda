// The session's item-deletion list.
#include "zkconv/engine/item_deletion.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "avzapi.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

namespace {

static_assert(sizeof(VBLOCKID) == 4, "an item block id is 4 bytes");
static_assert(sizeof(SESSION::itemDeletionArea) == ZKI_ITEM_DELETION_INLINE * sizeof(VBLOCKID),
              "the session holds 32 ids");

bool isZero(const VBLOCKID &id) {
    return id.pool == 0 && id.offset == 0;
}

bool sameId(const VBLOCKID &a, const VBLOCKID &b) {
    return a.pool == b.pool && a.offset == b.offset;
}

// The allocated continuation, or null while the session's list points at its own area.
VBLOCKID *continuationOf(const SESSION *session) {
    void *list = session->itemDeletionList;
    if (list == nullptr || list == static_cast<const void *>(session->itemDeletionArea))
        return nullptr;
    return static_cast<VBLOCKID *>(list);
}

VBLOCKID inlineId(const SESSION *session, uint32_t index) {
    VBLOCKID id;
    std::memcpy(&id, session->itemDeletionArea + index * sizeof id, sizeof id);
    return id;
}

// Fills the list one id at a time: the session part first, then the continuation, each ended
// by a zero id while it has room for one.
class Recorder {
  public:
    explicit Recorder(SESSION *session) : session_(session) {}

    bool add(const VBLOCKID &id) {
        if (count_ < ZKI_ITEM_DELETION_INLINE) {
            std::memcpy(session_->itemDeletionArea + count_ * sizeof id, &id, sizeof id);
            ++count_;
            return true;
        }
        const uint32_t index = count_ - ZKI_ITEM_DELETION_INLINE;
        // The continuation keeps one entry beyond its capacity for the zero that ends it.
        if (index == capacity_) {
            const uint32_t grown = capacity_ + ZKI_ITEM_DELETION_GROWTH;
            void *list = std::realloc(continuationOf(session_), (grown + 1) * sizeof(VBLOCKID));
            if (list == nullptr) return false;
            session_->itemDeletionList = list;
            capacity_ = grown;
        }
        VBLOCKID *continuation = continuationOf(session_);
        continuation[index] = id;
        continuation[index + 1] = VBLOCKID{0, 0};
        ++count_;
        return true;
    }

  private:
    SESSION *session_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// Every recorded id: the continuation's first, as it is processed first, then the session's.
std::vector<VBLOCKID> recordedIds(const SESSION *session) {
    std::vector<VBLOCKID> ids;
    if (const VBLOCKID *id = continuationOf(session)) {
        for (; !isZero(*id); ++id) ids.push_back(*id);
    }
    for (uint32_t i = 0; i < ZKI_ITEM_DELETION_INLINE; ++i) {
        const VBLOCKID id = inlineId(session, i);
        if (isZero(id)) break;
        ids.push_back(id);
    }
    return ids;
}

uint32_t platformFailure(VSTATUS status) {
    return static_cast<uint32_t>(status & VERR_MASK);
}

}  // namespace

extern "C" {

void _DeleteItemForget(SESSION *session) {
    std::free(continuationOf(session));
    session->itemDeletionList = session->itemDeletionArea;
    std::memset(session->itemDeletionArea, 0, sizeof session->itemDeletionArea);
}

uint32_t _DeleteItemPrep(SESSION *session, VHANDLE note, const char *name, uint16_t nameLength) {
    _DeleteItemForget(session);
    Recorder recorder(session);
    VBLOCKID item{};
    VSTATUS status = VSFItemInfo(note, name, nameLength, &item, nullptr, nullptr, nullptr);
    while (status == VNOERROR) {
        if (!recorder.add(item)) {
            _DeleteItemForget(session);
            return ZKFAIL_OUT_OF_MEMORY;
        }
        status = VSFItemInfoNext(note, item, name, nameLength, &item, nullptr, nullptr, nullptr);
    }
    if (VERR(status) == VERR_ITEM_NOT_FOUND) return ZKSUCCESS;
    // A walk that broke off would replace only some of the old items.
    _DeleteItemForget(session);
    return platformFailure(status);
}

uint32_t _DeleteItem(SESSION *session, VHANDLE note, const char *name, uint16_t nameLength) {
    const std::vector<VBLOCKID> recorded = recordedIds(session);
    _DeleteItemForget(session);

    std::vector<VBLOCKID> doomed;
    if (name == nullptr) {
        doomed = recorded;
    } else {
        // Only the items of the name that were there at the recording.
        VBLOCKID item{};
        VSTATUS status = VSFItemInfo(note, name, nameLength, &item, nullptr, nullptr, nullptr);
        while (status == VNOERROR) {
            for (const VBLOCKID &id : recorded)
                if (sameId(id, item)) {
                    doomed.push_back(item);
                    break;
                }
            status =
                VSFItemInfoNext(note, item, name, nameLength, &item, nullptr, nullptr, nullptr);
        }
        if (VERR(status) != VERR_ITEM_NOT_FOUND) return platformFailure(status);
    }

    uint32_t result = ZKSUCCESS;
    for (const VBLOCKID &id : doomed) {
        const VSTATUS status = VSFItemDeleteByBLOCKID(note, id);
        // An item already gone is what the deletion wanted.
        if (status != VNOERROR && VERR(status) != VERR_ITEM_NOT_FOUND && result == ZKSUCCESS)
            result = platformFailure(status);
    }
    return result;
}

}  // extern "C"
