// What travels over the console socket (both ends are on one machine, so numbers are in host
// order). Request: u32 length + the command. Reply: u16 status, u16 0, u32 length + the text.
// Both sides refuse lengths above their limits instead of trusting them.
#pragma once

#include <cstdint>
#include <string>

#include "vantra/vtypes.h"

namespace vantra::console {

// The longest reply text either side accepts.
inline constexpr uint32_t kMaxReplyLength = 1u << 20;

struct Answer {
    VSTATUS status = 0;
    std::string text;
};

// Request side.
bool sendCommand(int fd, const std::string &command);
// Reads a request of at most `maxLength` bytes; false when it is longer, damaged or late.
bool receiveCommand(int fd, uint32_t maxLength, std::string &command);

// Reply side.
bool sendAnswer(int fd, const Answer &answer);
// VNOERROR with the answer, or VERR_CONSOLE_REPLY when it is damaged, too long or late.
VSTATUS receiveAnswer(int fd, Answer &answer);

}  // namespace vantra::console
