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

}  // namespace vantra::mq
