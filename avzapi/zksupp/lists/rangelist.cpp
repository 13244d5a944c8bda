// The number-list and date-time-list accessors. Both lists share the platform's range layout:
// single values first, then ranges of two values (entries 1-based, ranges after the singles).
#include <cstring>

#include "avzapi.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listlayout.h"

namespace {

// Steps 1 and 2 of the frame and the null checks of the list and, for the fetch calls, the
// output; false when the call must return its empty result.
bool enterWith(const void *list, SESSION **session, bool outputMissing = false) {
    // The call is entered before the arguments are checked, so a null list is reported within this
    // call. When entering fails, nothing more is recorded here.
    if (ZKIEnterCall(session) != ZKSUCCESS) return false;
    // A null list and a missing output give the same error code. Calls whose outputs are optional
    // leave outputMissing at false.
    if (list == nullptr || outputMissing) {
        ZKError(ZKFAIL_NULL_PARAMETER);
        return false;
    }
    return true;
}

// The view borrows the caller's pointer and checks nothing, so enterWith must have accepted the
// list first.
ZKIRangeListView viewOf(const void *list) {
    return ZKIRangeListView{static_cast<const unsigned char *>(list)};
}

// Bytes of one entry, or of the whole list for entry 0: two singles and one range give 4 + 8 x (2
// + 2) = 36. An entry past the end gives 0 without an error.
uint32_t rangeListLength(const void *list, uint32_t entry) {
    SESSION *session = nullptr;
    if (!enterWith(list, &session)) return 0;
    const ZKIRangeListView view = viewOf(list);
    // Entry 0 has to be caught here, because the view answers it with length 0.
    if (entry == 0) return view.size();
    uint32_t length = 0;
    view.entry(entry, &length);
    return length;
}

// The result points into the caller's list and may be unaligned, so its values must be copied out
// as bytes. It is valid only as long as the list is.
const void *rangeListPointer(const void *list, uint32_t entry, uint32_t *length) {
    // Cleared before entering, so that every failing path leaves 0 behind.
    if (length != nullptr) *length = 0;
    SESSION *session = nullptr;
    if (!enterWith(list, &session)) return nullptr;
    // The view writes the length unconditionally, while the caller's pointer may be null; hence
    // the local.
    uint32_t found = 0;
    const unsigned char *address = viewOf(list).entry(entry, &found);
    if (length != nullptr) *length = found;
    return address;
}

}  // namespace

extern "C" {

uint32_t ZKNumberListGetCount(const void *list) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWith(list, &session)) return 0;
        // Ranges are left out, unlike in ZKDatetimeListGetCount; they are still reached as entries
        // singles + 1 onwards by the length and pointer calls.
        return viewOf(list).singles();
    });
}

uint32_t ZKNumberListGetLength(const void *list, uint32_t entry) {
    return ZKIValueBoundary([&]() -> uint32_t { return rangeListLength(list, entry); });
}

uint32_t ZKNumberListFetch(const void *list, uint32_t entry, double *number) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWith(list, &session, number == nullptr)) return 0;
        const ZKIRangeListView view = viewOf(list);
        // Ranges cannot be fetched as one number.
        if (entry == 0 || entry > view.singles()) return 0;
        uint32_t length = 0;
        // The entry is known to be a single value here, so the view cannot return null.
        std::memcpy(number, view.entry(entry, &length), sizeof *number);
        return ZKIRangeListView::kValueSize;
    });
}

const void *ZKNumberListGetPointer(const void *list, uint32_t entry, uint32_t *length) {
    return ZKIValueBoundary(
        [&]() -> const void * { return rangeListPointer(list, entry, length); });
}

uint32_t ZKDatetimeListGetCount(const void *list, uint32_t *ranges) {
    return ZKIValueBoundary([&]() -> uint32_t {
        if (ranges != nullptr) *ranges = 0;
        SESSION *session = nullptr;
        if (!enterWith(list, &session)) return 0;
        const ZKIRangeListView view = viewOf(list);
        if (ranges != nullptr) *ranges = view.ranges();
        // Added as 32-bit values, so two full 16-bit counts give 131070 and do not wrap.
        return view.singles() + view.ranges();
    });
}

uint32_t ZKDatetimeListGetLength(const void *list, uint32_t entry) {
    return ZKIValueBoundary([&]() -> uint32_t { return rangeListLength(list, entry); });
}

// Returns the number of bytes delivered: 8 for a single value, 16 for a range with both bounds, 8
// for a range without `upper`. A result of 8 therefore does not tell a single value from a lower
// bound; ZKDatetimeListGetLength does.
uint32_t ZKDatetimeListFetch(const void *list, uint32_t entry, ZKDATETIME *value,
                             ZKDATETIME *upper) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWith(list, &session, value == nullptr)) return 0;
        uint32_t length = 0;
        const unsigned char *address = viewOf(list).entry(entry, &length);
        // Entry 0 or one past the end: both outputs stay as they were and no error is set.
        if (address == nullptr) return 0;
        std::memcpy(value, address, sizeof *value);
        if (length == ZKIRangeListView::kValueSize) return length;
        // A range: its upper bound only when the caller asked for it.
        if (upper == nullptr) return sizeof *value;
        std::memcpy(upper, address + sizeof *value, sizeof *upper);
        return ZKIRangeListView::kRangeSize;
    });
}

const void *ZKDatetimeListGetPointer(const void *list, uint32_t entry, uint32_t *length) {
    return ZKIValueBoundary(
        [&]() -> const void * { return rangeListPointer(list, entry, length); });
}

}  // extern "C"
