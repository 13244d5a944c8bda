// Design-name listings: the search callback that lists a database's design notes of some kinds,
// four list entries per note, and the text of a stored compiled formula.
#include <cstdlib>
#include <cstring>

#include "vantra/vformula.h"
#include "vantra/vlist.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"
#include "zkmeta/design.h"
#include "zksupp/lists/listiter.h"
#include "zktext/kmbcs_split.h"

namespace {

// A summary item's text (after its type word), or null when the note has none.
const char *summaryText(const void *summary, const char *name, uint32_t *length,
                        uint16_t *type = nullptr) {
    const void *value = nullptr;
    uint32_t valueLength = 0;
    uint16_t valueType = 0;
    if (summary == nullptr ||
        !VSFSummaryFind(summary, name, static_cast<uint16_t>(std::strlen(name)), &valueType, &value,
                        &valueLength) ||
        valueLength < 2) {
        *length = 0;
        return nullptr;
    }
    *length = valueLength - 2;
    if (type != nullptr) *type = valueType;
    return static_cast<const char *>(value) + 2;
}

// Appends a title part cut to `maximum` bytes on a character boundary.
VSTATUS appendPart(VHANDLE list, ZKITITLEPART part, uint16_t maximum) {
    char cut[ZKMAXLEN_DESIGN_NAME];
    uint32_t length = part.length < maximum ? part.length : maximum;
    std::memcpy(cut, part.text, length);
    if (length < part.length) ReviseSplitCharacter(&length, cut, 0);
    return ListAddEntry(list, VFALSE, cut, static_cast<uint16_t>(length));
}

// The note's kind; false when reading its flags ran out of memory (the note is then of no kind
// the listing could tell, and leaving it out would list too little).
bool kindOf(const ZKIDESIGNLIST *list, const VSEARCHMATCH *match, const void *summary,
            uint32_t *kind) {
    uint32_t length = 0;
    const char *flags = summaryText(summary, "$Flags", &length);
    *kind = ZKIDESIGN_VIEW;
    if (flags != nullptr) {
        ZKIDesignFlagsTranslateToZK(match->noteClass, flags, length, kind);
    } else if (const uint32_t status =
                   ZKIDesignNoteGetFlagsExt(list->owner, match->id, kind, nullptr);
               status != ZKSUCCESS) {
        if (ZKIRanOutOfMemory(status)) return false;
        *kind = ZKIDESIGN_VIEW;
    }
    return true;
}

bool isHidden(const ZKITITLE &title, const VSEARCHMATCH *match, const void *summary) {
    if (title.hidden != 0) return true;
    uint32_t length = 0;
    if ((match->noteClass & VNOTE_CLASS_FORM) != 0) {
        const char *flags = summaryText(summary, "$Flags", &length);
        return flags != nullptr && std::memchr(flags, 'C', length) != nullptr;
    }
    // A shared agent is hidden unless its type says otherwise; an agent without "$Type" (the
    // newer format) is not.
    if (match->noteClass == VNOTE_CLASS_FILTER) {
        const char *type = summaryText(summary, "$Type", &length);
        return type != nullptr && (length == 0 || type[0] != '0');
    }
    return false;
}

}  // namespace

extern "C" {

VSTATUS SearchTitle(void *context, const VSEARCHMATCH *match, const void *summary) {
    auto *list = static_cast<ZKIDESIGNLIST *>(context);
    uint32_t kind = 0;
    if (!kindOf(list, match, summary, &kind)) return VERR_MEMORY;
    if ((kind & ZKIDESIGN_KIND_MASK & list->kinds) == 0) return VNOERROR;

    uint32_t length = 0;
    uint16_t type = 0;
    const char *value = summaryText(summary, "$TITLE", &length, &type);
    if (value == nullptr) return VNOERROR;
    // The summary lives only during the call; the title is parsed from a copy of its own.
    void *copy = std::malloc(length > 0 ? length : 1);
    if (copy == nullptr) return VERR_MEMORY;
    std::memcpy(copy, value, length);
    ZKITITLE title{};
    if (ParseTitle(copy, length, type, &title) != ZKSUCCESS) {
        std::free(copy);
        return VNOERROR;
    }
    const VHANDLE names = list->names.listHandle;
    VSTATUS status = appendPart(names, title.name, ZKI_DESIGN_NAME_MAX);
    if (status == VNOERROR) status = appendPart(names, title.menu, ZKI_MENU_NAME_MAX);
    if (status == VNOERROR) status = appendPart(names, title.cascade, ZKI_MENU_NAME_MAX);
    if (isHidden(title, match, summary)) kind |= ZKIDESIGN_HIDDEN;
    if ((match->noteClass & VNOTE_CLASS_PRIVATE) != 0) kind |= ZKIDESIGN_PRIVATE;
    const uint32_t entry[2] = {match->id, kind};
    if (status == VNOERROR) status = ListAddEntry(names, VFALSE, entry, sizeof entry);
    std::free(copy);
    return status;
}

uint32_t ZKIDesignListBuild(DATABASE *database, uint32_t list, uint16_t classMask) {
    return ZKIDesignListBuildKinds(database, list, classMask, 1u << list);
}

uint32_t ZKIDesignListBuildKinds(DATABASE *database, uint32_t list, uint16_t classMask,
                                 uint32_t kinds) {
    ZKIDESIGNLIST &cache = database->designLists[list];
    TextListRelease(&cache.names);
    cache.owner = database;
    cache.kinds = kinds;
    VHANDLE names = 0;
    if (const VSTATUS status = ListAllocate(VFALSE, &names); status != VNOERROR)
        return VERR(status);
    cache.names.listHandle = names;
    const VSTATUS status = VSFSearch(database->vantraHandle, nullptr, nullptr, VSEARCH_SUMMARY,
                                     classMask, nullptr, SearchTitle, &cache, nullptr);
    cache.names.listHandle = 0;
    if (status != VNOERROR) {
        OSMemFree(names);
        return VERR(status);
    }
    // An empty listing is held as well: it is a list with no entries.
    TextListCopy(names, &cache.names);
    return cache.names.list != nullptr ? ZKSUCCESS : ZKFAIL_OUT_OF_MEMORY;
}

uint32_t ZKIDesignListWalk(DATABASE *database, uint32_t list, uint16_t classMask, uint32_t kinds,
                           uint32_t mode, ZKIDESIGNLISTENTRY *entry) {
    TEXTLISTCURSOR &cursor = database->designLists[list].names;
    if (cursor.list == nullptr || mode == ZKLIST_FIRST) {
        if (cursor.list == nullptr && mode == ZKLIST_CURRENT) return ZKFAIL_DATA_UNAVAIL;
        if (const uint32_t status = ZKIDesignListBuildKinds(database, list, classMask, kinds);
            status != ZKSUCCESS)
            return status;
    }
    if (const uint32_t status = TextListIterate(&cursor, mode, 4, entry->name, ZKI_DESIGN_NAME_MAX);
        status != ZKSUCCESS)
        return status;
    // The rest of the group: menu name, cascade name, id and kind.
    uint32_t idAndKind[2] = {};
    char raw[sizeof idAndKind + 1];
    if (TextListIterate(&cursor, ZKLIST_NEXT, 1, entry->menu, ZKI_MENU_NAME_MAX) != ZKSUCCESS ||
        TextListIterate(&cursor, ZKLIST_NEXT, 1, entry->cascade,
                        entry->cascade != nullptr ? ZKI_MENU_NAME_MAX : 0) != ZKSUCCESS ||
        TextListIterate(&cursor, ZKLIST_NEXT, 1, raw, sizeof idAndKind) != ZKSUCCESS)
        return ZKFAIL_PROGRAM;
    std::memcpy(idAndKind, raw, sizeof idAndKind);
    entry->noteId = idAndKind[0];
    entry->kind = idAndKind[1];
    return ZKSUCCESS;
}

char *FetchDesignFormula(const void *formula, char **text, uint32_t selection) {
    *text = nullptr;
    VHANDLE handle = 0;
    uint16_t length = 0;
    if (VSFFormulaDecompile(formula, selection != 0 ? VTRUE : VFALSE, &handle, &length) != VNOERROR)
        return nullptr;
    const char *decompiled = static_cast<const char *>(OSLockObject(handle));
    char *copy = decompiled != nullptr ? static_cast<char *>(std::malloc(length + 1u)) : nullptr;
    if (copy != nullptr) {
        std::memcpy(copy, decompiled, length);
        copy[length] = '\0';
    }
    if (decompiled != nullptr) OSUnlockObject(handle);
    OSMemFree(handle);
    *text = copy;
    return copy;
}

}  // extern "C"
