#include "store/db_path.h"

#include <cstring>
#include <vector>

#include "netpath/net_path.h"
#include "netpath/servers.h"
#include "os/confined_open.h"
#include "runtime/confined_path.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"

namespace vantra::store {

namespace {

// Splits at '/' and '\', folding "." and empty components and applying ".." lexically. False when
// ".." would climb above the start, unless `clampAtStart` (the root's ".." is the root).
bool normalise(std::string_view path, std::vector<std::string> &components, bool clampAtStart) {
    std::string current;
    auto flush = [&]() -> bool {
        if (current.empty() || current == ".") {
        } else if (current == "..") {
            if (!components.empty())
                components.pop_back();
            else if (!clampAtStart)
                return false;
        } else {
            components.push_back(current);
        }
        current.clear();
        return true;
    };
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!flush()) return false;
        } else {
            current += c;
        }
    }
    return flush();
}

std::string join(std::string_view base, const std::vector<std::string> &components) {
    std::string out(base);
    for (const std::string &c : components) {
        if (out.empty() || out.back() != '/') out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

// A network path: its file part is always taken below the server's data directory.
VSTATUS resolveNetworkPath(std::string_view text, std::string &absolute, std::string &root) {
    netpath::NetPath parts;
    VSTATUS st = netpath::parseNetPath(text, parts);
    if (st != VNOERROR) return st;
    if ((st = netpath::checkPort(parts.port)) != VNOERROR) return st;
    std::string directory;
    if ((st = netpath::serverDirectory(parts.server, directory)) != VNOERROR) return st;
    std::string_view file = parts.file;
    if (!file.empty() && (file.front() == '/' || file.front() == '\\')) return VERR_DB_PATH_OUTSIDE;
    std::vector<std::string> components;
    if (!normalise(file, components, false)) return VERR_DB_PATH_OUTSIDE;
    absolute = join(directory, components);
    root = directory;
    os::confineBelow(root);
    return staysBelow(absolute, root) ? VNOERROR : VERR_DB_PATH_OUTSIDE;
}

}  // namespace

std::string dataDirectoryPath() {
    // The platform's own path, not the exported call: that one cannot say it ran out of memory.
    std::string directory = dataDirectory();
    if (directory.size() >= VMAXPATH) directory.clear();  // as OSGetDataDirectory refuses it
    return directory;
}

VSTATUS resolveDatabasePath(const char *path, std::string &absolute) {
    std::string root;
    return resolveDatabasePath(path, absolute, root);
}

VSTATUS resolveDatabasePath(const char *path, std::string &absolute, std::string &root) {
    absolute.clear();
    root.clear();
    if (path == nullptr) return VERR_BAD_PARAM;
    std::string_view text(path);
    if (netpath::isNetworkPath(text)) return resolveNetworkPath(text, absolute, root);
    std::vector<std::string> components;
    std::string data = dataDirectoryPath();
    const bool rooted = !text.empty() && (text.front() == '/' || text.front() == '\\');
    if (rooted || isAbsolutePath(text)) {
        // An absolute path names what it names; ".." above the root stays at the root. On Windows
        // its drive ("C:") stays in front of the root.
        std::string top = "/";
        if (!rooted) {
            top = std::string(text.substr(0, 2)) + "/";
            text.remove_prefix(2);
        }
        normalise(text, components, true);
        absolute = join(top, components);
        root = data;
        return VNOERROR;
    }
    if (data.empty()) return VERR_NOT_INITIALIZED;
    if (!normalise(text, components, false)) return VERR_DB_PATH_OUTSIDE;
    absolute = join(data, components);
    root = data;
    // ".." was taken lexically; a link inside the data directory may still lead out of it. The
    // check gives a clear refusal; the files themselves are opened confined to the data
    // directory (os/confined_open.h), so a link put in place after the check leads nowhere.
    os::confineBelow(root);
    return staysBelow(absolute, root) ? VNOERROR : VERR_DB_PATH_OUTSIDE;
}

std::string pathForCallers(const std::string &absolute) {
    return pathForCallers(absolute, dataDirectoryPath());
}

std::string pathForCallers(const std::string &absolute, const std::string &root) {
    if (root.empty()) return absolute;
    if (root == "/") return absolute.size() > 1 ? absolute.substr(1) : absolute;
    if (absolute.size() > root.size() + 1 && absolute.compare(0, root.size(), root) == 0 &&
        absolute[root.size()] == '/')
        return absolute.substr(root.size() + 1);
    return absolute;
}

}  // namespace vantra::store
