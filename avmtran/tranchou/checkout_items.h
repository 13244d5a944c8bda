// Item access the checkout's parts share: bounded reads of the request and the master, writes
// that raise message 55 with the item's name, and the texts of identifiers.
#ifndef AVMTRAN_TRANCHOU_CHECKOUT_ITEMS_H
#define AVMTRAN_TRANCHOU_CHECKOUT_ITEMS_H

#include <cstddef>
#include <cstdint>

#include "zkbase.h"
#include "zkvalues.h"

// The access a requester needs in the file cabinet (Author).
inline constexpr uint16_t kCheckoutAccessLevel = 3;

// Copies `text` into `out` of `size` bytes; a text that does not fit leaves `out` empty (names
// and paths are never cut: a cut one could name something else).
void CopyCheckoutText(char *out, std::size_t size, const char *text);

// The item as a date-time or a number; a failure shows message 10 with the item's name and
// raises the library status.
void FetchCheckoutDatetime(ZKHANDLE document, const char *name, ZKDATETIME *value);
void FetchCheckoutNumber(ZKHANDLE document, const char *name, double *value);

// Writes an item; a failure shows message 55 with the item's name and raises the library status.
void PutCheckoutText(ZKHANDLE document, const char *name, const char *text);
void PutCheckoutDatetime(ZKHANDLE document, const char *name, const ZKDATETIME &value);
void PutCheckoutNumber(ZKHANDLE document, const char *name, double value);
// Copies the item from `source`; a failure shows message 55 with the item's name.
void CopyCheckoutItem(ZKHANDLE source, const char *name, ZKHANDLE destination);

// Documents of these databases open without their forms.
void SetStrictBindingOff(ZKHANDLE database);

// The UNID of the document as its text (32 digits) and its words.
void CheckoutUnidOf(ZKHANDLE document, uint32_t unid[4], char *text);

// The common name of a server's hierarchical name: without a leading "CN=", up to the first
// "/"; "" when there is none.
void CheckoutCommonName(const char *serverName, char *out, std::size_t size);

#endif
