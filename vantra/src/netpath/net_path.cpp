/*
 * Splits and joins path strings at the first server separator and, in front of it, at a port
 * separator. parseNetPath cuts a string into the parts of a NetPath, and buildNetPath puts such
 * parts together again. Both work on the text alone and keep no state between calls.
 */
#include "netpath/net_path.h"

#include "vantra/vserver.h"
#include "vantra/vstatus.h"

namespace vantra::netpath {

bool isNetworkPath(std::string_view path) {
    return path.find(VNET_SERVER_SEPARATOR) != std::string_view::npos;
}

VSTATUS parseNetPath(std::string_view path, NetPath &out) {
    // Emptied first, and filled only after the checks, so a refused path leaves no parts behind.
    out = NetPath{};
    const std::size_t end = path.find(VNET_SERVER_SEPARATOR);
    if (end == std::string_view::npos) {
        out.file = std::string(path);
        return VNOERROR;
    }
    std::string_view prefix = path.substr(0, end);
    const std::size_t bang = prefix.find(VNET_PORT_SEPARATOR);
    if (bang != std::string_view::npos) {
        std::string_view port = prefix.substr(0, bang);
        std::string_view server = prefix.substr(bang + 1);
        if (port.empty() || server.empty() ||
            server.find(VNET_PORT_SEPARATOR) != std::string_view::npos)
            return VERR_BAD_PARAM;
        out.port = std::string(port);
        out.server = std::string(server);
    } else {
        // An empty prefix, as in "!!here.vsf", also lands here: it gives an empty server, not an
        // error.
        out.server = std::string(prefix);
    }
    // For "Two!!a!!b.vsf" `end` is 3, so the file starts at 5 and keeps its own "!!".
    out.file = std::string(path.substr(end + 2));
    return VNOERROR;
}

VSTATUS buildNetPath(std::string_view port, std::string_view server, std::string_view file,
                     std::string &out) {
    out.clear();
    if (port.find(VNET_PORT_SEPARATOR) != std::string_view::npos ||
        server.find(VNET_PORT_SEPARATOR) != std::string_view::npos)
        return VERR_BAD_PARAM;
    if (server.empty()) {
        if (!port.empty()) return VERR_BAD_PARAM;
        out = std::string(file);
        return VNOERROR;
    }
    if (!port.empty()) {
        out += port;
        out += VNET_PORT_SEPARATOR;
    }
    out += server;
    out += VNET_SERVER_SEPARATOR;
    out += file;
    return VNOERROR;
}

}  // namespace vantra::netpath
