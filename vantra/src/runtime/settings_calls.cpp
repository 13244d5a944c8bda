// The C calls on settings variables.
#include <algorithm>
#include <cstring>

#include "runtime/ascii_case.h"
#include "runtime/call_boundary.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

extern "C" {

VBOOL OSGetEnvironmentString(const char *name, char *buffer, uint16_t maximum) {
    return vantra::valueBoundary([&]() -> VBOOL {
        if (name == nullptr) return VFALSE;
        std::optional<std::string> value = vantra::getSetting(name);
        if (!value) return VFALSE;
        // The data directory is answered as the one absolute path every call uses (a relative
        // value is taken from the settings file's directory), so callers can join paths to it.
        if (vantra::equalsAsciiNoCase(name, "Directory"))
            value = vantra::nativePath(vantra::dataDirectory());
        // A null buffer still answers whether the variable exists.
        if (buffer != nullptr) {
            std::size_t length = std::min<std::size_t>(value->size(), maximum);
            std::memcpy(buffer, value->data(), length);
            buffer[length] = '\0';
        }
        return VTRUE;
    });
}

VSTATUS OSSetEnvironmentVariable(const char *name, const char *value) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (name == nullptr || value == nullptr) return VERR_BAD_PARAM;
        return vantra::setSetting(name, value);
    });
}

}  // extern "C"
