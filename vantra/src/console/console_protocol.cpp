/*
 * Frames console commands and replies as length-prefixed messages on a connected descriptor. The
 * asking side calls sendCommand and then receiveAnswer, the answering side receiveCommand and then
 * sendAnswer, so each function must mirror the field order of its partner. No state is kept
 * between calls, and a failed read can leave the stream in mid-message.
 */
#include "console/console_protocol.h"

#include <cstring>

#include "console/console_socket.h"
#include "vantra/vstatus.h"

namespace vantra::console {

namespace {

std::string lengthPrefix(uint32_t length) {
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes;
}

}  // namespace

bool sendCommand(int fd, const std::string &command) {
    return writeAll(fd, lengthPrefix(static_cast<uint32_t>(command.size())) + command);
}

bool receiveCommand(int fd, uint32_t maxLength, std::string &command) {
    uint32_t length = 0;
    // The limit is tested before the buffer is sized, so an announced length above maxLength costs
    // no allocation.
    if (!readExactly(fd, &length, sizeof length) || length > maxLength) return false;
    command.assign(length, '\0');
    return length == 0 || readExactly(fd, command.data(), length);
}

bool sendAnswer(int fd, const Answer &answer) {
    const uint16_t header[2] = {answer.status, 0};
    std::string bytes(reinterpret_cast<const char *>(header), sizeof header);
    // Text beyond 1,048,576 bytes is cut, because receiveAnswer would otherwise reject the whole
    // reply, status included.
    const std::string text = answer.text.substr(0, kMaxReplyLength);
    bytes += lengthPrefix(static_cast<uint32_t>(text.size()));
    bytes += text;
    return writeAll(fd, bytes);
}

VSTATUS receiveAnswer(int fd, Answer &answer) {
    uint16_t header[2] = {};
    uint32_t length = 0;
    if (!readExactly(fd, header, sizeof header) || header[1] != 0 ||
        !readExactly(fd, &length, sizeof length) || length > kMaxReplyLength)
        return VERR_CONSOLE_REPLY;
    answer.status = header[0];
    answer.text.assign(length, '\0');
    if (length != 0 && !readExactly(fd, answer.text.data(), length)) return VERR_CONSOLE_REPLY;
    return VNOERROR;
}

}  // namespace vantra::console
