// OSPathNetConstruct and OSPathNetParse.
#include <cstring>
#include <string>

#include "netpath/net_path.h"
#include "runtime/call_boundary.h"
#include "vantra/vruntime.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace {

// Copies a part into a VMAXPATH buffer (NULL: not wanted); false when it does not fit.
bool fits(const std::string &text) {
    // Strictly less, because the closing zero byte needs a place too.
    return text.size() < VMAXPATH;
}

// Checks no length itself: fits() has to hold for `text` before a copy is made.
void put(char *buffer, const std::string &text) {
    if (buffer != nullptr) std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void clear(char *buffer) {
    if (buffer != nullptr) buffer[0] = '\0';
}

}  // namespace

// `path` must not share memory with an input part, since it is emptied before the parts are read.
extern "C" VSTATUS OSPathNetConstruct(const char *port, const char *server, const char *file,
                                      char *path) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (path == nullptr) return VERR_BAD_PARAM;
        path[0] = '\0';
        std::string joined;
        VSTATUS st = vantra::netpath::buildNetPath(port ? port : "", server ? server : "",
                                                   file ? file : "", joined);
        if (st != VNOERROR) return st;
        // A shortened path would name another file: it is refused, never cut.
        if (!fits(joined)) return VERR_BUFFER_SMALL;
        put(path, joined);
        return VNOERROR;
    });
}

// The outputs are emptied first, even when `path` is null, so a refused call leaves no old text in
// them. For the same reason none may share memory with `path`.
extern "C" VSTATUS OSPathNetParse(const char *path, char *port, char *server, char *file) {
    return vantra::callBoundary([&]() -> VSTATUS {
        clear(port);
        clear(server);
        clear(file);
        if (path == nullptr) return VERR_BAD_PARAM;
        vantra::netpath::NetPath parts;
        VSTATUS st = vantra::netpath::parseNetPath(path, parts);
        if (st != VNOERROR) return st;
        // All wanted parts are checked before the first is copied, so a call fills every buffer it
        // was given or none.
        if ((port != nullptr && !fits(parts.port)) || (server != nullptr && !fits(parts.server)) ||
            (file != nullptr && !fits(parts.file)))
            return VERR_BUFFER_SMALL;
        put(port, parts.port);
        put(server, parts.server);
        put(file, parts.file);
        return VNOERROR;
    });
}
