// The note-id list of a formula-search result: one array of room for 512 ids, grown to room for
// 8192, then a table of pages of 8192 ids each, so that a long result never needs one large block
// and an id is found by its place in constant time.
#include <cstdlib>
#include <cstring>

#include "avzapi.h"
#include "zkindex/index.h"

namespace {

// Page pointers are added 16 at a time.
constexpr uint32_t kTableGrowth = 16;

uint32_t growTable(ZKINOTEIDLIST *list) {
    const uint32_t room = list->tableRoom + kTableGrowth;
    auto *pages = static_cast<NOTEID **>(std::realloc(list->pages, room * sizeof(NOTEID *)));
    if (pages == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    list->pages = pages;
    list->tableRoom = room;
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

NOTEID ZKINoteIdListAt(const ZKINOTEIDLIST *list, uint32_t ordinal) {
    const uint32_t place = ordinal - 1;
    if (list->pageCount >= 2)
        return list->pages[place / ZKI_NOTEIDS_PAGE][place % ZKI_NOTEIDS_PAGE];
    return list->array[place];
}

uint32_t ZKINoteIdListAppend(ZKINOTEIDLIST *list, uint32_t count, NOTEID id) {
    if (list->pageCount < 2) {
        const uint32_t room = list->pageCount == 0 ? ZKI_NOTEIDS_FIRST : ZKI_NOTEIDS_PAGE;
        if (list->array == nullptr) {
            list->array = static_cast<NOTEID *>(std::malloc(ZKI_NOTEIDS_FIRST * sizeof(NOTEID)));
            if (list->array == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        } else if (count == room && list->pageCount == 0) {
            auto *grown =
                static_cast<NOTEID *>(std::realloc(list->array, ZKI_NOTEIDS_PAGE * sizeof(NOTEID)));
            if (grown == nullptr) return ZKFAIL_OUT_OF_MEMORY;
            list->array = grown;
            list->pageCount = 1;
        } else if (count == room) {
            // The full array becomes page 0 of a table.
            if (const uint32_t status = growTable(list); status != ZKSUCCESS) return status;
            list->pages[0] = list->array;
            list->array = nullptr;
            list->pageCount = 1;
            auto *page = static_cast<NOTEID *>(std::malloc(ZKI_NOTEIDS_PAGE * sizeof(NOTEID)));
            if (page == nullptr) return ZKFAIL_OUT_OF_MEMORY;
            list->pages[1] = page;
            list->pageCount = 2;
        }
    } else if (count % ZKI_NOTEIDS_PAGE == 0) {
        if (static_cast<uint32_t>(list->pageCount) == list->tableRoom) {
            if (const uint32_t status = growTable(list); status != ZKSUCCESS) return status;
        }
        auto *page = static_cast<NOTEID *>(std::malloc(ZKI_NOTEIDS_PAGE * sizeof(NOTEID)));
        if (page == nullptr) return ZKFAIL_OUT_OF_MEMORY;
        list->pages[list->pageCount++] = page;
    }
    if (list->pageCount >= 2)
        list->pages[count / ZKI_NOTEIDS_PAGE][count % ZKI_NOTEIDS_PAGE] = id;
    else
        list->array[count] = id;
    return ZKSUCCESS;
}

void ZKINoteIdListTrim(ZKINOTEIDLIST *list, uint32_t count) {
    NOTEID **last = nullptr;
    uint32_t used = count;
    if (list->pageCount >= 2) {
        last = &list->pages[list->pageCount - 1];
        used = count - (list->pageCount - 1) * ZKI_NOTEIDS_PAGE;
    } else if (list->array != nullptr) {
        last = &list->array;
    }
    if (last == nullptr || used == 0) return;
    // A failed shrink keeps the larger block, which is as good.
    if (auto *trimmed = static_cast<NOTEID *>(std::realloc(*last, used * sizeof(NOTEID))))
        *last = trimmed;
}

void ZKINoteIdListFree(ZKINOTEIDLIST *list) {
    if (list->pages != nullptr) {
        for (int16_t page = 0; page < list->pageCount; ++page) std::free(list->pages[page]);
        std::free(list->pages);
    }
    std::free(list->array);
    *list = ZKINOTEIDLIST{};
}

}  // extern "C"
