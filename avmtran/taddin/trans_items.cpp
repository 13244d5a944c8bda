// Bounded item access, signing and server-name comparison for the transaction documents.
#include "taddin/trans_items.h"

#include <cstring>

#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "vantra/vsecurity.h"
#include "zkconst.h"
#include "zkdocument.h"
#include "zkuser.h"
#include "zkvalues.h"

uint32_t FetchTextItem(ZKHANDLE document, const char *name, char *buffer, uint32_t size) {
    // With no room even for the NUL, this returns before the first write to the buffer.
    if (size == 0) return ZKFAIL_OVERFLOW;
    buffer[0] = '\0';
    uint32_t length = size;
    uint32_t wanted = ZKTYPE_TEXT;
    const ZKSTATUS status = ZKItemFetch(document, name, nullptr, &length, &wanted, buffer);
    // Clears whatever the failed fetch left behind, so callers that ignore the status still see an
    // empty string.
    if (status != 0) buffer[0] = '\0';
    return status;
}

// The value is copied by its reported length, so it needs no terminating NUL. After a failure the
// text is empty, not the caller's earlier content.
uint32_t FetchTextItem(ZKHANDLE document, const char *name, std::string &text) {
    text.clear();
    uint32_t length = 0;
    uint32_t wanted = ZKTYPE_TEXT;
    const void *value = nullptr;
    const ZKSTATUS status = ZKItemGetPointer(document, name, nullptr, &length, &wanted, &value);
    if (status == 0 && value != nullptr) text.assign(static_cast<const char *>(value), length);
    return status;
}

void FetchTextItemOrRaise(ZKHANDLE document, const char *name, char *buffer, uint32_t size,
                          int32_t messageId) {
    // The fetch's status is passed on in every case, success included; the item name goes along as
    // the detail.
    StatusThrowZK(FetchTextItem(document, name, buffer, size), messageId, name);
}

uint32_t PutTextItem(ZKHANDLE document, const char *name, const char *text) {
    return ZKItemPut(document, name, ZKTYPE_TEXT, 0, ZKTYPE_TEXT, text, 0);
}

uint32_t PutCurrentTimeItem(ZKHANDLE document, const char *name) {
    ZKDATETIME now{};
    ZKDatetimeGetCurrent(&now);
    return ZKItemPut(document, name, ZKTYPE_DATETIME, sizeof now, ZKTYPE_DATETIME, &now, 0);
}

uint32_t SignTransDocument(ZKHANDLE document) {
    uint16_t note = 0;
    // Without a note handle nothing is signed, and the status of this call is returned instead of
    // the signing's.
    const ZKSTATUS status = ZKDocumentGetVantraHandle(document, 0x40000000, &note);
    if (status != 0) return status;
    return VSFNoteSign(note);
}

uint16_t GetThisServerName(char *buffer) {
    return static_cast<uint16_t>(SECKFMGetUserName(buffer));
}

bool NamesMatch(const char *a, const char *b) {
    char canonicalA[ZKMAXLEN_USER_NAME] = "";
    char canonicalB[ZKMAXLEN_USER_NAME] = "";
    // Both names must convert. If either fails, the two are compared as given, so a canonical name
    // is never held against an unconverted one. For example, "Ann/Org" and "CN=Ann/O=Org" match in
    // canonical form but differ in the fallback.
    if (ZKUserConvertName(1, a, nullptr, canonicalA, nullptr) != 0 ||
        ZKUserConvertName(1, b, nullptr, canonicalB, nullptr) != 0) {
        return StringCompareNoCase(a, b) == 0;
    }
    return StringCompareNoCase(canonicalA, canonicalB) == 0;
}
