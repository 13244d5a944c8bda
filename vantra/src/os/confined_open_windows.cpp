#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "os/confined_open.h"

namespace vantra::os {

// Windows resolves links (reparse points) differently and makes them only for users allowed to;
// the path check before the open stays the rule there.
void confineBelow(const std::string &) {}

int openConfined(const char *path, int flags, int mode) {
    return ::_open(path, flags | _O_NOINHERIT, mode);
}

void confineDatabaseEngine() {}

bool takeEngineOpenOutOfMemory() {
    return false;
}

}  // namespace vantra::os
#endif
