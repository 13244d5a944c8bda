// Item access of the checkout.
#include "tranchou/checkout_items.h"
#include "tranchou/checkout_constants.h"

#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "taddin/identifier_texts.h"
#include "taddin/trans_items.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdocument.h"

// The terminator needs a byte too, so a size of 8 takes at most 7 characters. A null text counts
// as empty. `out` must have room for at least one byte.
void CopyCheckoutText(char *out, std::size_t size, const char *text) {
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length >= size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, text != nullptr ? text : "", length + 1);
}

void FetchCheckoutDatetime(ZKHANDLE document, const char *name, ZKDATETIME *value) {
    *value = ZKDATETIME{};
    // The room in `value` and the wanted type are passed by address, so each needs a variable of
    // its own.
    uint32_t length = sizeof *value;
    uint32_t wanted = ZKTYPE_DATETIME;
    StatusThrowZK(ZKItemFetch(document, name, nullptr, &length, &wanted, value),
                  MSG_CANNOT_GET_FIELD, name);
}

void FetchCheckoutNumber(ZKHANDLE document, const char *name, double *value) {
    *value = 0;
    uint32_t length = sizeof *value;
    uint32_t wanted = ZKTYPE_NUMBER;
    StatusThrowZK(ZKItemFetch(document, name, nullptr, &length, &wanted, value),
                  MSG_CANNOT_GET_FIELD, name);
}

void PutCheckoutText(ZKHANDLE document, const char *name, const char *text) {
    StatusThrowZK(PutTextItem(document, name, text), MSG_SETTING_FIELD_FAILED, name);
}

void PutCheckoutDatetime(ZKHANDLE document, const char *name, const ZKDATETIME &value) {
    StatusThrowZK(
        ZKItemPut(document, name, ZKTYPE_DATETIME, sizeof value, ZKTYPE_DATETIME, &value, 0),
        MSG_SETTING_FIELD_FAILED, name);
}

void PutCheckoutNumber(ZKHANDLE document, const char *name, double value) {
    StatusThrowZK(ZKItemPut(document, name, ZKTYPE_NUMBER, sizeof value, ZKTYPE_NUMBER, &value, 0),
                  MSG_SETTING_FIELD_FAILED, name);
}

void CopyCheckoutItem(ZKHANDLE source, const char *name, ZKHANDLE destination) {
    StatusThrowZK(ZKItemCopy(source, name, destination), MSG_SETTING_FIELD_FAILED, name);
}

// Has to be called after the database is opened and before its documents are, as
// UpdateLockStatus() does.
void SetStrictBindingOff(ZKHANDLE database) {
    const uint32_t off = 0;
    ZKDatabaseSetProperty(database, 3, &off);
}

// `text` needs 33 bytes, for 32 digits and the terminator. A failure raises the library status
// without showing a message, unlike the item functions above.
void CheckoutUnidOf(ZKHANDLE document, uint32_t unid[4], char *text) {
    unsigned char bytes[16] = {};
    const ZKSTATUS status = ZKDocumentGetProperty(document, ZKDOCUMENT_UNID, bytes);
    if (status != 0) throw LibraryFailure{status};
    // The 16 bytes fill the four words exactly; copying them avoids reading a byte array through a
    // pointer to words.
    std::memcpy(unid, bytes, sizeof bytes);
    StringFromUnid(text, unid);
}

// "CN=Srv2/O=Test" skips three characters and stops at the slash, giving "Srv2"; a name with
// neither part comes back whole. The prefix is matched in either case.
void CheckoutCommonName(const char *serverName, char *out, std::size_t size) {
    out[0] = '\0';
    if (serverName == nullptr || size == 0) return;
    const char *start = serverName;
    if (std::strlen(start) >= 3 && (start[0] == 'C' || start[0] == 'c') &&
        (start[1] == 'N' || start[1] == 'n') && start[2] == '=') {
        start += 3;
    }
    const char *end = std::strchr(start, '/');
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
    // A name that does not fit leaves `out` empty, as set at the top, so callers need to test for
    // an empty result before using it as a server name.
    if (length >= size) return;
    std::memcpy(out, start, length);
    out[length] = '\0';
}
