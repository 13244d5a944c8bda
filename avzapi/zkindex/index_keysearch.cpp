// Finding the entries of a view by the values of its leading sorted columns, and listing the
// columns that can take keys.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantra/vcollection.h"
#include "vantra/vods.h"
#include "vantra/vstatus.h"
#include "zkconv/engine/engine.h"
#include "zkconv/types/valuetypes.h"
#include "zkindex/index.h"
#include "zkprox/proxy.h"
#include "zksess/call_boundary.h"
#include "zkview/viewspec.h"

namespace {

// Converting a key: a text source is NUL-terminated; the estimate is a bound.
constexpr uint32_t kKeyMode = CONVF_NUL_TERMINATED;
constexpr uint32_t kEstimateMode = CONVF_ESTIMATE | CONVF_FETCH | CONVF_NUL_TERMINATED;
// List modes of ZKIndexListKey.
constexpr uint32_t kFirst = 1, kFirstToo = 2, kLast = 3, kNext = 4, kPrevious = 5, kCurrent = 6;

// The key search and the key listing both start from this test, so an index without a view, or
// with a flat one, gets ZKFAIL_NO_HIERARCHY from either.
bool searchableView(const INDEX *index) {
    return ZKIIndexHasView(index) && index->flatView == 0;
}

bool isSorted(const COLUMNSPEC &column) {
    return (column.flags & ZKI_COLUMN_SORTED) != 0;
}

ZKIVALUEFORMAT formatOf(const COLUMNSPEC &column) {
    return ZKIVALUEFORMAT{column.numberFormat, column.timeFormat, column.listSeparator, 0};
}

// A text key holds a pointer to its characters, while the other types hold the value inside the
// key itself, so the address to convert from depends on the type.
const void *valueOf(const ZKINDEXKEY &key) {
    return key.type == ZKTYPE_TEXT ? static_cast<const void *>(key.value.text)
                                   : static_cast<const void *>(key.value.bytes);
}

// Borrows the caller's key and the view's column by pointer, so both must outlive the plan;
// keySearch uses the plan up before it returns.
struct KeyPlan {
    const ZKINDEXKEY *key;
    const COLUMNSPEC *column;
    uint32_t size;  // the estimated bytes of its value
};

// The keys in column order: each sorted column, from the first, must have its key.
uint32_t planKeys(SESSION *session, const VIEWSPEC *view, uint32_t count, const ZKINDEXKEY *keys,
                  std::vector<KeyPlan> *plan) {
    // With columns 1 and 3 sorted and 2 not, keys for 1 and 3 are accepted in either order, and a
    // key for 1 alone is enough. A key for 3 alone fails at column 1, because no sorted column may
    // be left out before it.
    for (uint32_t column = 0; column < view->columnCount && plan->size() < count; ++column) {
        const COLUMNSPEC &spec = view->columns[column];
        if (!isSorted(spec)) continue;
        const ZKINDEXKEY *key = nullptr;
        // The first key for a column wins. A second key for the same column finds no place in the
        // plan, so the search ends in ZKFAIL_INVALID_INDEXKEY here or at the count test below.
        for (uint32_t k = 0; k < count && key == nullptr; ++k)
            if (keys[k].column == column + 1) key = &keys[k];
        if (key == nullptr) return ZKFAIL_INVALID_INDEXKEY;
        if (key->type == ZKTYPE_TEXT && key->value.text == nullptr) return ZKFAIL_NO_ACTION;
        if (key->type >= ZKI_TYPE_COUNT) return ZKFAIL_ILLEGAL_ENUM;
        const ZKIVALUEFORMAT format = formatOf(spec);
        uint32_t size = 0;
        if (const uint32_t status = _DataLength(session, static_cast<uint16_t>(key->type), 0,
                                                valueOf(*key), static_cast<uint16_t>(key->type),
                                                kEstimateMode, &format, nullptr, &size);
            status != ZKSUCCESS)
            return status;
        plan->push_back({key, &spec, size});
    }
    // Fewer planned keys than given means that some key names an unsorted, repeated or nonexistent
    // column.
    return plan->size() == count ? ZKSUCCESS : ZKFAIL_INVALID_INDEXKEY;
}

void put16(std::vector<unsigned char> &bytes, std::size_t at, uint16_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The platform's key table: u16 total length, u16 key count, a descriptor per key (all in host
// order), then each key's type word and value in the canonical order of item values.
uint32_t buildKeyTable(SESSION *session, const std::vector<KeyPlan> &plan,
                       std::vector<unsigned char> *table) {
    // One key whose value is estimated at 4 bytes gets 4 + 4 + 2 + 4 + 1 = 15 bytes. If the value
    // does take 4, `at` goes from 8 to 14, and 14 is the total length stored.
    std::size_t room = 4 + 4 * plan.size();
    for (const KeyPlan &key : plan) room += 2 + key.size + 1;
    table->assign(room, 0);
    std::size_t at = 4 + 4 * plan.size();
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const ZKINDEXKEY &key = *plan[k].key;
        const uint16_t type = GetVantraType(static_cast<uint16_t>(key.type));
        void *cursor = table->data() + at;
        ODSWriteMemory(&cursor, ODS_WORD, &type, 1);
        const ZKIVALUEFORMAT format = formatOf(*plan[k].column);
        uint32_t length = 0;
        // The conversion may use the estimate plus the spare byte. `at` then advances by the real
        // length, so the next type word follows the value without a gap.
        if (const uint32_t status =
                _DataConvert(session, nullptr, static_cast<uint16_t>(key.type), 0, valueOf(key),
                             kKeyMode, nullptr, &format, static_cast<uint16_t>(key.type),
                             plan[k].size + 1, table->data() + at + 2, &length);
            status != ZKSUCCESS)
            return status;
        ZKIValueHostToCanon(static_cast<uint16_t>(key.type), table->data() + at + 2, length,
                            table->data() + at + 2);
        // The total and the descriptors are 16-bit fields, so the running size is tested before a
        // length is narrowed into one of them.
        if (at + 2 + length > 0xFFFF) return ZKFAIL_OVERFLOW;
        // This is the second half of the descriptor and counts the type word too: a 4-byte value
        // is entered as 6. The first half keeps the zero from assign().
        put16(*table, 4 + 4 * k + 2, static_cast<uint16_t>(length + 2));
        at += 2 + length;
    }
    // The room was a bound, so the unused tail is cut off before the header gets the final size.
    table->resize(at);
    put16(*table, 0, static_cast<uint16_t>(at));
    put16(*table, 2, static_cast<uint16_t>(plan.size()));
    return ZKSUCCESS;
}

uint32_t keySearch(SESSION *session, INDEX *index, uint32_t count, const ZKINDEXKEY *keys,
                   uint32_t flags, uint32_t *matches) {
    if (keys == nullptr) return ZKFAIL_NULL_PARAMETER;
    if (count == 0) return ZKFAIL_NO_ACTION;
    // Listing keys still works while a full-text result is shown, but searching by key does not.
    if (!searchableView(index) || index->ftState != nullptr) return ZKFAIL_NO_HIERARCHY;
    std::vector<KeyPlan> plan;
    if (const uint32_t status = planKeys(session, index->viewSpec, count, keys, &plan);
        status != ZKSUCCESS)
        return status;
    std::vector<unsigned char> table;
    if (const uint32_t status = buildKeyTable(session, plan, &table); status != ZKSUCCESS)
        return status;
    VCOLLECTIONPOSITION found{};
    uint32_t matched = 0;
    // Only bits 0, 1 and 3 of the caller's flags reach the platform.
    const VSTATUS status = VIFFindByKey(index->collection, table.data(),
                                        static_cast<uint16_t>(flags & 0xB), &found, &matched);
    if (status != VNOERROR) return VERR(status) == VERR_NOT_FOUND ? ZKFAIL_NOT_FOUND : VERR(status);

    // The index is changed only from here on, after the platform has found an entry, so a failed
    // search leaves the position, the ordinal and the cache as they were.
    ZKIIndexClearState(session, index, ZKI_INDEX_STATE_CURRENT);
    index->position = found;
    index->beforeFirst = 0;
    // A key search mostly lands far from the cached block: the entry found is read alone when
    // asked for, and a block is read at it by the next move that leaves it.
    if (index->cache != nullptr &&
        ZKIVCacheGoToPos(index->cache, &found, true, nullptr, nullptr) != ZKSUCCESS)
        ZKIVCacheDropBlock(index->cache);
    // The ordinal of a view that is not flat is the number of its top-level entry: finding 2.2.1
    // gives 2.
    index->ordinal = found.tumbler[0];
    if (matches != nullptr) *matches = matched;
    return ZKSUCCESS;
}

// The cursor holds the 1-based column listed last, and 0 when there is none yet, so "next" on a
// fresh index starts at column 1. With columns 1 and 3 sorted, "first" gives 1, "next" passes over
// 2 and gives 3, and another "next" ends the data.
uint32_t listKey(INDEX *index, uint32_t mode, ZKINDEXKEY *key) {
    if (key == nullptr) return ZKFAIL_NULL_PARAMETER;
    std::memset(key, 0, sizeof *key);
    if (!searchableView(index)) return ZKFAIL_NO_HIERARCHY;
    const VIEWSPEC *view = index->viewSpec;
    const uint32_t cursor = index->keyColumnCursor;
    // Signed and wider than the cursor, so that a backward walk can step down to 0 and be caught
    // by the range test.
    int64_t column = 0;  // 1-based
    bool backward = false;
    switch (mode) {
        case kFirst:
        case kFirstToo:
            column = 1;
            break;
        case kCurrent:
            if (cursor == 0) return ZKFAIL_DATA_UNAVAIL;
            column = cursor;
            break;
        case kNext:
            column = cursor + 1;
            break;
        case kPrevious:
            if (cursor < 2) return ZKFAIL_END_OF_DATA;
            column = cursor - 1;
            backward = true;
            break;
        case kLast:
            column = view->columnCount;
            backward = true;
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    while (column >= 1 && column <= view->columnCount && !isSorted(view->columns[column - 1]))
        column += backward ? -1 : 1;
    if (column < 1 || column > view->columnCount) return ZKFAIL_END_OF_DATA;
    key->column = static_cast<uint32_t>(column);
    key->type = view->columns[column - 1].valueType;
    // Stored only on success: running off either end keeps the cursor on the last column listed.
    index->keyColumnCursor = static_cast<uint32_t>(column);
    return ZKSUCCESS;
}

}  // namespace

extern "C" {

ZKSTATUS ZKIndexKeySearch(ZKHANDLE handle, uint32_t count, const ZKINDEXKEY *keys, uint32_t flags,
                          uint32_t *matches) {
    return ZKICallBoundary([&]() -> uint32_t {
        // Cleared before the handle is looked up, so the caller reads 0 matches after a bad handle
        // or a failed search as well.
        if (matches != nullptr) *matches = 0;
        ZKIIndexCall call(handle);
        INDEX *index = call.find();
        if (index == nullptr) return call.status();
        SESSION *session = call.session();
        return ZKError(keySearch(session, index, count, keys, flags, matches));
    });
}

ZKSTATUS ZKIndexListKey(ZKHANDLE handle, uint32_t mode, ZKINDEXKEY *key) {
    return ZKIIndexCallBoundary(handle, [&](SESSION * /*session*/, INDEX *index) -> uint32_t {
        return ZKError(listKey(index, mode, key));
    });
}

}  // extern "C"
