// Replication with a remote server (ZKServerReplicate).
#include <cstddef>
#include <cstring>

#include "vantra/vserver.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

namespace {

// Flag bits of the caller outside this mask are dropped without an error.
constexpr uint32_t kPassedFlags = 0x447;
// Keeps the count within the platform's 16 bits: 0xFFFF passes, while 0x10000 would be cast to 0.
constexpr uint32_t kMaxDatabases = 0x10000;
// Indexed by the caller's priority, so the range check must come before the lookup.
constexpr uint32_t kPriorityBits[] = {0, VREPL_PRIORITY_MEDIUM, VREPL_PRIORITY_HIGH};

// The platform's counters as they are; its 16-bit last error widened.
void widen(const VREPLSTATS &from, ZKREPLSTATS &to) {
    // The fields before lastError are copied as raw bytes, which needs the same layout in both
    // records up to that offset.
    static_assert(offsetof(VREPLSTATS, lastError) == offsetof(ZKREPLSTATS, lastError),
                  "the counters line up");
    std::memcpy(&to, &from, offsetof(VREPLSTATS, lastError));
    to.lastError = from.lastError;
}

}  // namespace

extern "C" {

ZKSTATUS ZKServerReplicate(const char *server, uint32_t flags, uint32_t priority, uint32_t count,
                           const char *const *paths, ZKREPLSTATS *stats) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        ZKREPLSTATS own{};
        // result refers to a real record even when stats is null, so later code needs no null
        // check.
        ZKREPLSTATS &result = stats != nullptr ? *stats : own;
        result = ZKREPLSTATS{};
        // The order of the checks decides which error wins: a local server with priority 9 gives
        // ZKFAIL_LOCAL_SERVER, not ZKFAIL_ILLEGAL_ENUM.
        if (count >= kMaxDatabases) return ZKError(ZKFAIL_OVERFLOW);
        if (count == 0) flags |= ZKREPLF_ALL_FILES;
        if ((flags & (ZKREPLF_RECEIVE | ZKREPLF_SEND)) == 0) return ZKError(ZKFAIL_NO_ACTION);
        if (ZKIIsLocalServer(session, server)) return ZKError(ZKFAIL_LOCAL_SERVER);
        if (priority > 2) return ZKError(ZKFAIL_ILLEGAL_ENUM);
        // A count of databases without their paths would be read from nowhere.
        if (count != 0 && paths == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // The priority bits are added after masking, so kPassedFlags cannot remove them.
        const auto options =
            static_cast<uint16_t>((flags & kPassedFlags) | kPriorityBits[priority]);
        char *canonical = session->scratch;
        if (const uint32_t status = ZKIUserConvertName(1, server, nullptr, canonical, nullptr);
            status != ZKSUCCESS)
            return ZKError(status);
        VREPLSTATS platform{};
        const VSTATUS status = ReplicateWithServer(nullptr, canonical, options,
                                                   static_cast<uint16_t>(count), paths, &platform);
        // Done before the status is examined, so a failed run still hands its counters and last
        // error to the caller.
        widen(platform, result);
        return status == VNOERROR ? ZKSUCCESS : ZKError(VERR(status));
    });
}

}  // extern "C"
