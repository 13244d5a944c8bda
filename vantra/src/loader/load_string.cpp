// OSLoadString: texts of the platform's string table (module 0) and of the string tables that
// loaded libraries export (VantraModuleString, see vloader.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "loader/module_table.h"
#include "runtime/call_boundary.h"
#include "runtime/status_texts.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

// Returns the length without the ending zero. A text too long for the buffer is cut: "seven" with
// size 4 gives "sev" and 3.
extern "C" uint16_t OSLoadString(VHMODULE module, VSTATUS id, char *buffer, uint16_t size) {
    return vantra::valueBoundary([&]() -> uint16_t {
        // A zero size has no room even for the ending zero, and size - 1u below would wrap round.
        if (buffer == nullptr || size == 0) return 0;
        // Declared out here because text may point into it until the copy is done.
        std::string moduleText;
        const char *text = nullptr;
        if (module == 0)
            text = vantra::platformString(VERR(id));
        else if (vantra::loader::moduleString(module, VERR(id), moduleText))
            text = moduleText.c_str();
        if (text == nullptr) {
            buffer[0] = '\0';
            return 0;
        }
        const std::size_t length = std::min<std::size_t>(std::strlen(text), size - 1u);
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
        return static_cast<uint16_t>(length);
    });
}
