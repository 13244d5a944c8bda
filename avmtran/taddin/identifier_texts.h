// The text forms of replica ids and universal ids (UNIDs) that transaction documents carry.
//
// A replica id is 16 hexadecimal digits: the second 32-bit word first, then the first. A UNID is
// 32 hexadecimal digits in four groups of 8: words 1, 0, 3 and 2 of its four 32-bit words, in
// that order. Either letter case is read; upper case is written.
#ifndef AVMTRAN_TADDIN_IDENTIFIER_TEXTS_H
#define AVMTRAN_TADDIN_IDENTIFIER_TEXTS_H

#include <cstdint>

#include "zkvalues.h"

// The characters a UNID's text takes, and the buffer that holds it with its NUL.
inline constexpr int kUnidTextLength = 32;
inline constexpr int kUnidTextSize = kUnidTextLength + 1;

// Reads the first 16 characters of `text` into the replica id. Returns 0 (and leaves the id
// alone) when they are not all hexadecimal digits: a request's id is never guessed at.
int32_t RepIdFromString(ZKDATETIME *replicaId, const char *text);

// Reads the first 32 characters of `text` into the four words of the UNID; 0 as above.
int32_t UnidFromString(uint32_t unid[4], const char *text);

// Writes the UNID's 32 upper-case digits and a NUL into `text` (kUnidTextSize bytes).
void StringFromUnid(char *text, const uint32_t unid[4]);

#endif
