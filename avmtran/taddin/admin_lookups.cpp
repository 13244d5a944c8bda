// Shared look-ups of the administration transactions.
#include "taddin/admin_lookups.h"

#include <cstring>

#include "avutil/status_output.h"
#include "taddin/identifier_texts.h"
#include "zkvalues.h"

// Look-ups on which the administration transactions build: finding a replica on this server,
// reading text lists and searching a view by text. FetchTextListOrRaise fills the buffer that
// TextListEntry and ReplicaIdEntryOrRaise then read entry by entry. An id taken from it can go to
// LocateReplicaHere, which asks for the same 16 characters. Look-ups either return a status or
// raise the caller's message, as their names tell.
ZKSTATUS LocateReplicaHere(const char *replicaIdText, char *server, char *path) {
    server[0] = '\0';
    path[0] = '\0';
    ZKDATETIME replicaId{};
    if (replicaIdText == nullptr || std::strlen(replicaIdText) != kReplicaIdTextSize - 1 ||
        RepIdFromString(&replicaId, replicaIdText) == 0) {
        return ZKFAIL_NOT_FOUND;
    }
    return ZKDatabaseLocateByReplicaid("", nullptr, &replicaId, ZKDBSEARCHF_NO_CATALOG, server,
                                       path);
}

void FetchTextListOrRaise(ZKHANDLE document, const char *name, uint32_t bound,
                          std::vector<char> &list, int32_t messageId) {
    list.assign(bound, '\0');
    uint32_t stored = ZKTYPE_TEXT_LIST;
    uint32_t wanted = ZKTYPE_TEXT_LIST;
    uint32_t length = bound;
    const ZKSTATUS fetched = ZKItemFetch(document, name, &stored, &length, &wanted, list.data());
    // A failed fetch may have written part of the list, so the buffer is zeroed again before the
    // raise.
    if (fetched != 0) list.assign(bound, '\0');
    StatusThrowZK(fetched, messageId, name);
}

bool TextListEntry(const std::vector<char> &list, uint32_t entry, char *text, uint32_t size) {
    text[0] = '\0';
    if (list.empty() || entry == 0 || entry > ZKTextListGetCount(list.data())) return false;
    uint32_t length = 0;
    const char *at = ZKTextListGetPointer(list.data(), entry, &length);
    // Equal lengths are refused too, as the NUL needs a byte: with size 17, 16 characters fit and
    // 17 do not.
    if (at == nullptr || length >= size) return false;
    std::memcpy(text, at, length);
    text[length] = '\0';
    return true;
}

void ReplicaIdEntryOrRaise(const std::vector<char> &list, uint32_t entry, char *text,
                           const char *itemName, int32_t messageId) {
    // Too long an entry fails in TextListEntry; a shorter one, say 10 characters, is copied and
    // fails the length test.
    if (!TextListEntry(list, entry, text, kReplicaIdTextSize) ||
        std::strlen(text) != kReplicaIdTextSize - 1) {
        StatusThrowZK(ZKFAIL_OVERFLOW, messageId, itemName);
    }
}

ZKSTATUS FindByTextKeys(ZKHANDLE index, std::initializer_list<const char *> keys, uint32_t *noteId,
                        bool *searched) {
    *noteId = 0;
    if (searched != nullptr) *searched = false;
    ZKINDEXKEY records[4] = {};
    uint32_t count = 0;
    for (const char *key : keys) {
        // The array holds four keys; a fifth ends the call before any search.
        if (count == 4) return ZKFAIL_NO_ACTION;
        records[count].column = count + 1;
        records[count].type = ZKTYPE_TEXT;
        records[count].value.text = key;
        ++count;
    }
    uint32_t matches = 0;
    const ZKSTATUS found = ZKIndexKeySearch(index, count, records, 0, &matches);
    if (found != 0) return found;
    if (matches == 0) return ZKFAIL_NOT_FOUND;
    // Set only once there is a match, so a caller can tell a failed navigation from a search that
    // failed or found nothing.
    if (searched != nullptr) *searched = true;
    return ZKIndexNavigate(index, ZKNAV_CURRENT, 0, noteId, nullptr);
}
