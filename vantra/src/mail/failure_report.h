// The delivery failure report ("NonDelivery Report") the router sends back to a message's sender.
#pragma once

#include <string>
#include <vector>

#include "mail/address_directory.h"
#include "mail/mail_notes.h"
#include "vantra/vtypes.h"

namespace vantra::mail {

// Composes, as an unsaved note of `db`, the report to `sender` about `message`: each failed
// name with its reason (also as the text lists "FailedRecipients" and "FailureReasons"), the
// message's subject and posting date. `router` names the reporting router ("From"). The report's
// universal id is derived from the message's, so however often it is tried it is stored once.
VSTATUS composeFailureReport(VHANDLE message, VHANDLE db, const std::string &sender,
                             const std::string &router, const std::vector<Failure> &failures,
                             NoteHandle &report);

}  // namespace vantra::mail
