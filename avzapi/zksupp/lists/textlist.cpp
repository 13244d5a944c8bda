// The text-list accessors: a caller's text list taken apart entry by entry (entries 1-based).
#include <cstring>

#include "avzapi.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/lists/listlayout.h"
#include "zktext/kmbcs_split.h"

namespace {

// Steps 1 and 2 of the frame and the null-list check shared by every accessor; false when the
// call must return its empty result.
bool enterWithList(const void *list, SESSION **session) {
    // Entering comes before the null check, so that the error is recorded within this call.
    if (ZKIEnterCall(session) != ZKSUCCESS) return false;
    if (list == nullptr) {
        ZKError(ZKFAIL_NULL_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

uint32_t ZKTextListGetCount(const void *list) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWithList(list, &session)) return 0;
        return ZKITextListView{static_cast<const unsigned char *>(list)}.count();
    });
}

uint32_t ZKTextListGetLength(const void *list, uint32_t entry) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWithList(list, &session)) return 0;
        const ZKITextListView view{static_cast<const unsigned char *>(list)};
        // Entry 0 asks for the whole list's size, including the count and the lengths.
        if (entry == 0) return view.size();
        // The view does no bounds check of its own, so a 1-based entry is tested against the count
        // before it becomes a 0-based index.
        if (entry > view.count()) return 0;
        return view.length(entry - 1);
    });
}

uint32_t ZKTextListFetch(const void *list, uint32_t entry, uint32_t bufferSize, char *buffer) {
    return ZKIValueBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (!enterWithList(list, &session)) return 0;
        // The shared check covers only the list; the output is tested here.
        if (buffer == nullptr) {
            ZKError(ZKFAIL_NULL_PARAMETER);
            return 0;
        }
        const ZKITextListView view{static_cast<const unsigned char *>(list)};
        if (entry == 0 || entry > view.count()) return 0;

        // A bufferSize of 0 sets no limit: the caller's buffer must then have room for length + 1
        // bytes.
        const uint32_t length = view.length(entry - 1);
        uint32_t copied = length;
        // The buffer holds the entry and its NUL, or it is too small.
        if (bufferSize != 0 && length >= bufferSize) {
            // The session decides between refusing and cutting. Ten bytes into a buffer of 10
            // leave no room for the NUL: refused with truncateText 0, otherwise cut to 9.
            if (session->truncateText == 0) {
                ZKError(ZKFAIL_OVERFLOW);
                return 0;
            }
            copied = bufferSize - 1;
        }
        std::memcpy(buffer, view.text(entry - 1), copied);
        buffer[copied] = '\0';
        // Drops a character the cut has split and lowers `copied` to match: "abc" plus a two-byte
        // character, cut to 4 bytes, returns 3. An empty text has no last character to look at.
        if (copied >= 1) ReviseSplitCharacter(&copied, buffer, 1);
        return copied;
    });
}

const char *ZKTextListGetPointer(const void *list, uint32_t entry, uint32_t *length) {
    return ZKIValueBoundary([&]() -> const char * {
        if (length != nullptr) *length = 0;
        SESSION *session = nullptr;
        if (!enterWithList(list, &session)) return nullptr;
        const ZKITextListView view{static_cast<const unsigned char *>(list)};
        if (entry == 0 || entry > view.count()) return nullptr;
        if (length != nullptr) *length = view.length(entry - 1);
        // The text is not NUL-terminated: the next entry's bytes follow directly, so the caller
        // needs the length.
        return view.text(entry - 1);
    });
}

}  // extern "C"
