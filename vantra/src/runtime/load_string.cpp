// OSLoadString: texts of the platform's string table. Libraries loaded by name (non-zero
// modules) have no string table yet and answer no text.
#include <algorithm>
#include <cstring>

#include "runtime/status_texts.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

extern "C" uint16_t OSLoadString(VHMODULE module, VSTATUS id, char *buffer, uint16_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const char *text = module == 0 ? vantra::platformString(VERR(id)) : nullptr;
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t length = std::min<std::size_t>(std::strlen(text), size - 1u);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<uint16_t>(length);
}
