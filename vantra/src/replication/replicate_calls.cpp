// ReplicateWithServer.
#include <cstring>
#include <string>
#include <vector>

#include "replication/replicator.h"
#include "runtime/call_boundary.h"
#include "vantra/vserver.h"
#include "vantra/vstatus.h"

// Checks and converts the C arguments, then runs replicateWithServer inside callBoundary. Null
// port and server become empty strings, and each path is copied into a std::string. A null `stats`
// is replaced by a local block, and the counts are cleared before the checks, so a VERR_BAD_PARAM
// return leaves zeros.
extern "C" VSTATUS ReplicateWithServer(const char *port, const char *server, uint16_t options,
                                       uint16_t count, const char *const *paths,
                                       VREPLSTATS *stats) {
    return vantra::callBoundary([&]() -> VSTATUS {
        VREPLSTATS own;
        VREPLSTATS &counts = stats != nullptr ? *stats : own;
        std::memset(&counts, 0, sizeof counts);
        if (count > 0 && paths == nullptr) return VERR_BAD_PARAM;
        std::vector<std::string> named;
        for (uint16_t i = 0; i < count; ++i) {
            if (paths[i] == nullptr) return VERR_BAD_PARAM;
            named.emplace_back(paths[i]);
        }
        return vantra::replication::replicateWithServer(port ? port : "", server ? server : "",
                                                        options, named, counts);
    });
}
