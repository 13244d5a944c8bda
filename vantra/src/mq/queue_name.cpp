/*
 * Converts queue names to file names and back, one byte at a time. Both directions fill the
 * caller's string and report success as a bool. The string counts only when the result is true,
 * because queueNameOfFile may refuse a file after part of the name has been written.
 */
#include "mq/queue_name.h"

#include <cstring>

#include "vantra/vmq.h"

namespace vantra::mq {

bool queueFileName(const char *name, std::string &file) {
    if (name == nullptr) return false;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > VMQ_MAX_NAME) return false;
    static const char kHex[] = "0123456789abcdef";
    file.clear();
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned, so that a byte from 0x80 up shifts to 8..15 and stays a valid index into kHex.
        auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte - 'A' + 'a');
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            file += static_cast<char>(byte);
        } else {
            file += '_';
            file += kHex[byte >> 4];
            file += kHex[byte & 0xF];
        }
    }
    file += ".mq";
    return true;
}

bool queueNameOfFile(const std::string &file, std::string &name) {
    if (file.size() <= 3 || file.compare(file.size() - 3, 3, ".mq") != 0) return false;
    name.clear();
    auto hexValue = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < file.size() - 3; ++i) {
        const char c = file[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += c;
            continue;
        }
        // Both digits must lie before the suffix: for "a_2.mq" i is 1 and i + 2 reaches 3, the
        // length without ".mq", so it is refused.
        if (c != '_' || i + 2 >= file.size() - 3) return false;
        const int high = hexValue(file[i + 1]), low = hexValue(file[i + 2]);
        if (high < 0 || low < 0) return false;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return !name.empty() && name.size() <= VMQ_MAX_NAME;
}

}  // namespace vantra::mq
