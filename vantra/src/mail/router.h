// The router: one pass over this server's "mail.box". Each message's recipients are found in the
// address book and a copy is stored in each one's mail file; names that cannot be served go back
// to the sender in a failure report. A message leaves the mail box only when every recipient has
// its copy or is named in a stored report; mail whose report cannot be stored either stays there
// marked dead ("RoutingState" "Dead"), so nothing is ever lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::mail {

struct RouteReport {
    uint32_t messages = 0;            // messages done and removed from the mail box
    uint32_t copies = 0;              // copies stored in mail files
    uint32_t reports = 0;             // failure reports stored
    uint32_t dead = 0;                // messages newly marked dead
    uint32_t waiting = 0;             // messages left for a later pass
    uint32_t deadEarlier = 0;         // messages marked dead by an earlier pass, still kept
    std::vector<std::string> events;  // one line per message handled, for the log
};

// A message whose passing troubles last longer than this after its deposit is reported.
inline constexpr int32_t kRetrySeconds = 24 * 3600;

// Routes every message now in this server's mail box (created when missing).
// VERR_MAIL_NO_ADDRESS_BOOK when "names.vsf" does not exist: nothing is routed, mail waits.
// VERR_ACL_NO_READ when the ID in use may not read and remove every message (below Editor: a
// sender, who sees none of them); nothing is routed then either.
VSTATUS routeMailBox(RouteReport &report);

}  // namespace vantra::mail
