// Special text codes of view columns and window titles filled in for an index's current entry:
// its note id, place in the view, sibling, child and descendant counts, unread and collapsed
// marks, and the titles of the database and the view.
#include <cstring>
#include <string>

#include "vantra/vformula.h"
#include "vantra/vmem.h"
#include "zkindex/index.h"
#include "zksess/unit_hooks.h"
#include "zkview/viewspec.h"

namespace {

// Note id, sibling, child and descendant counts and the any-unread mark, in that order.
constexpr uint32_t kCodeReadMask =
    VREAD_NOTEID | VREAD_SIBLINGS | VREAD_CHILDREN | VREAD_DESCENDANTS | VREAD_ANY_UNREAD;

uint32_t read32(const uint8_t *at) {
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The counts of the current entry, read afresh: the moves keep only what they need.
struct EntryCounts {
    NOTEID noteId;
    uint32_t siblings, children, descendants;
};

}  // namespace

extern "C" {

uint32_t ZKIHookIndexTranslate(SESSION * /*session*/, INDEX *index, DOCUMENT *document,
                               const char *text, uint16_t length, char *output, uint16_t room,
                               uint16_t *produced, bool *expanded) {
    *produced = 0;
    *expanded = false;
    if (!ZKIIndexHasView(index)) return ZKSUCCESS;
    VHANDLE buffer = 0;
    if (const uint32_t status = ZKIIndexReadEntryAt(index, kCodeReadMask, &buffer);
        status != ZKSUCCESS)
        return status == ZKFAIL_DATA_UNAVAIL ? ZKFAIL_PROGRAM : status;
    const auto *bytes = static_cast<const uint8_t *>(OSLockObject(buffer));
    const EntryCounts entry{read32(bytes), read32(bytes + 4), read32(bytes + 8),
                            read32(bytes + 12)};
    OSUnlockObject(buffer);
    OSMemFree(buffer);
    // A document's title is filled in only where the entry shows that document.
    if (document != nullptr && entry.noteId != document->noteId) return ZKSUCCESS;

    const DATABASE *database = index->database;
    const char *dbTitle = database->dbInfo != nullptr ? database->dbInfo->title : nullptr;
    // The view's title without its aliases.
    std::string viewTitle;
    if (index->viewSpec != nullptr && index->viewSpec->name != nullptr)
        viewTitle.assign(index->viewSpec->name, std::strcspn(index->viewSpec->name, "|"));
    const VSTATUS status =
        VSFTranslateSpecial(text, length, output, room, entry.noteId, &index->position,
                            entry.siblings, entry.children, entry.descendants, index->unreadList,
                            index->collapsedList, dbTitle, viewTitle.c_str(), produced);
    if (status != VNOERROR) return VERR(status);
    *expanded = true;
    return ZKSUCCESS;
}

}  // extern "C"
