/*
 * Derives the paths of the shared server state from the platform's data directory and creates its
 * directories on demand. Paths are worked out anew on each call, and an empty one, from a platform
 * that is not started, becomes VERR_NOT_INITIALIZED in ensureAreaDirectory.
 */
#include "addin/server_area.h"

#include <sys/stat.h>

#include <cerrno>

#include "os/file_ops.h"
#include "runtime/path_text.h"
#include "runtime/runtime.h"
#include "vantra/vstatus.h"

namespace vantra::addin {

namespace {

std::string inArea(std::string_view leaf) {
    const std::string data = dataDirectory();
    if (data.empty()) return {};
    return joinPath(joinPath(data, "vserver"), leaf);
}

bool makeDirectory(const std::string &path) {
    const int error = os::makeDirectory(path, 0755);
    // EEXIST is fine, as another task may have made it first, but stat must confirm a directory: a
    // plain file of that name fails.
    if (error == 0 || error == EEXIST) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

}  // namespace

std::string tasksDirectory() {
    return inArea("tasks");
}

std::string queuesDirectory() {
    return inArea("queues");
}

std::string serverLogPath() {
    const std::string data = dataDirectory();
    return data.empty() ? std::string() : joinPath(data, "vserver.log");
}

VSTATUS ensureAreaDirectory(const std::string &directory) {
    if (directory.empty()) return VERR_NOT_INITIALIZED;
    // The parent comes first, since each call makes one level only.
    if (!makeDirectory(directoryOf(directory)) || !makeDirectory(directory)) return VERR_IO;
    return VNOERROR;
}

}  // namespace vantra::addin
