// Reading and writing the items of transaction documents. Items come from requesters, so every
// fetch is bounded: a value that does not fit its buffer is a failure (ZKFAIL_OVERFLOW), never
// cut and never written past the buffer.
#ifndef AVMTRAN_TADDIN_TRANS_ITEMS_H
#define AVMTRAN_TADDIN_TRANS_ITEMS_H

#include <cstdint>
#include <string>

#include "zkbase.h"

// The item as text in `buffer` of `size` bytes (NUL included). After a failure (missing item,
// value too long) the buffer holds "" and the status is returned.
uint32_t FetchTextItem(ZKHANDLE document, const char *name, char *buffer, uint32_t size);

// The item as text, whatever its length.
uint32_t FetchTextItem(ZKHANDLE document, const char *name, std::string &text);

// As FetchTextItem; a failure raises message `messageId` with the item name as detail.
void FetchTextItemOrRaise(ZKHANDLE document, const char *name, char *buffer, uint32_t size,
                          int32_t messageId);

// Replaces the item by a text item.
uint32_t PutTextItem(ZKHANDLE document, const char *name, const char *text);

// Replaces the item by a date-time item holding the current time.
uint32_t PutCurrentTimeItem(ZKHANDLE document, const char *name);

// Signs the document's note with the server's ID; the next save stores the signature. Returns
// the platform's status (callers that the task runs do not use it).
uint32_t SignTransDocument(ZKHANDLE document);

// This server's name (the name of the ID the task runs as) into a buffer of 257 bytes; a
// platform status on failure.
uint16_t GetThisServerName(char *buffer);

// Whether two hierarchical names (servers, users) name the same one: both are brought to
// canonical form and compared without regard to case.
bool NamesMatch(const char *a, const char *b);

#endif
