// Cutting texts for the server console and log on a KMBCS character boundary.
#ifndef AVMTRAN_AVUTIL_TEXT_CUT_H
#define AVMTRAN_AVUTIL_TEXT_CUT_H

#include <cstddef>
#include <string>
#include <string_view>

// The longest status or log line the task writes, in bytes.
constexpr std::size_t kMaxLineLength = 255;

// The longest prefix of `text` of at most `limit` bytes that does not end inside a KMBCS
// character (bytes 0x01-0x0F other than tab, LF and CR lead two-byte characters, 0x10-0x17
// three-byte characters; every other byte is a character of its own).
std::string CutOnCharacter(std::string_view text, std::size_t limit);

inline std::string CutToLineLength(std::string_view text) {
    return CutOnCharacter(text, kMaxLineLength);
}

#endif
