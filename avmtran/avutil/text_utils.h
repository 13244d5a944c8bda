// Text utilities of the transaction manager. All work in place on NUL-terminated texts; letter
// case is ASCII case (KMBCS bytes above 0x7F are never changed).
#ifndef AVMTRAN_AVUTIL_TEXT_UTILS_H
#define AVMTRAN_AVUTIL_TEXT_UTILS_H

#include <cstdint>

// Each upper-case letter becomes lower case.
void ConvertToLower(char *text);

// Reverses the bytes of the text.
void ReverseString(char *text);

// 0 when the texts are equal without regard to letter case; otherwise negative or positive as a
// byte-wise compare of their lower-cased forms. Texts of any length.
int32_t StringCompareNoCase(const char *a, const char *b);

// `value` in `radix` (2 to 16), most significant digit first, digits 10 to 15 as "A" to "F".
// `buffer` holds at least 33 bytes. Returns `buffer`.
char *UnsignLongToAscii(uint32_t value, char *buffer, uint32_t radix);

// `value` in `radix` (2 to 10), a negative value with a leading "-". `buffer` holds at least 34
// bytes. Returns `buffer`.
char *IntToAscii(int32_t value, char *buffer, uint32_t radix);

// Every "\" becomes "/".
void ReverseBackslash(char *text);

// Every "/" becomes "\".
void ReverseForwardslash(char *text);

#endif
