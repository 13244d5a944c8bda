// Writing the header and body items of a message: one item from the caller's mail record or from a
// value, and the list of every recipient a message names.
#pragma once

#include <cstdint>

#include "zkdoc/document.h"
#include "zkmail.h"

// Call flags of _PutMailItem: sign the item, seal it.
inline constexpr uint32_t ZKI_MAILITEM_SIGN = 0x400;
inline constexpr uint32_t ZKI_MAILITEM_SEAL = 0x800;

extern "C" {

// Writes the header item `itemNumber` from the record: send-to (0), copy-to (1), blind-copy-to
// (13), subject (3) or body (6); other numbers have no value there. A present item is replaced
// by a value and kept without one; an absent one without a value stays absent, but send-to
// gives ZKFAIL_NO_RECIPIENT and copy-to and categories (18) are written empty. Addresses are
// split at the session's accepted list separators into a list of names. Not reported.
uint32_t _PutMailItem(SESSION *session, DOCUMENT *document, const ZKMAIL *mail, uint16_t itemNumber,
                      uint32_t flags);
// Writes the header item as the text `value` (`length` bytes): added when absent, replaced when
// present unless the value is empty. Not reported.
uint32_t ZKIMailPutValue(VHANDLE note, uint16_t itemNumber, const void *value, uint16_t length);
// Adds or replaces the header item with the text `value`. Not reported.
uint32_t ZKIMailReplaceValue(VHANDLE note, uint16_t itemNumber, const void *value, uint16_t length);
// Which address items of a message _PutMailRecipients reads: the routing list "Recipients" names
// everyone the message goes to; a reply to all answers only those every recipient could see.
enum class ZKIMailAddressees { Everyone, Visible };

// Writes into `target` the item `itemNumber` ("Recipients" or "CopyTo") listing, in canonical
// form, every name of the send-to and copy-to items of `source`, and for Everyone also of its
// blind-copy-to item, but for the first one equal to `leaveOut` (null: none). ZKFAIL_NO_RECIPIENT
// when no name is left; not reported.
uint32_t _PutMailRecipients(VHANDLE source, VHANDLE target, uint16_t itemNumber,
                            const char *leaveOut, ZKIMailAddressees addressees);

}  // extern "C"
