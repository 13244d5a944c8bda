// Keeping KMBCS texts whole when they are cut to a length.
//
// Bytes are classified unsigned: 0x01-0x0F (except tab, LF and CR) lead a two-byte character,
// 0x10-0x17 a three-byte one, and every other byte (0x80-0xFF included) is a character of its
// own or a following byte. Reading 0x80-0xFF as lead bytes would drop the last letter of
// ordinary text such as "Grüße".
#pragma once

#include <cstdint>

extern "C" {

// True when the byte starts a two-byte character.
bool ZKIKmbcsLeadsTwo(unsigned char byte);
// True when the byte starts a three-byte character.
bool ZKIKmbcsLeadsThree(unsigned char byte);

// Shortens *length so that the text does not end inside a multi-byte character, looking back
// at most three bytes: a lead byte alone at the end, or a three-byte lead with one following
// byte, is dropped. With `terminate` set and the length changed, a NUL is written at the new
// end. Returns 0 when the length pointer or the text is null or the length is 0, else 1.
uint32_t ReviseSplitCharacter(uint32_t *length, char *text, uint32_t terminate);

// Copies at most `maximum` bytes of `text` (null: none) and a NUL into `out`, never ending inside
// a multi-byte character; `text` is read no further than it needs.
void ZKICopyTextCut(char *out, const char *text, uint32_t maximum);

}  // extern "C"
