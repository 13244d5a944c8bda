// Storing a message in a mail file: where a person's mail file is, and storing a copy there at
// most once.
#pragma once

#include <string>

#include "mail/address_directory.h"
#include "vantra/vtypes.h"

namespace vantra::mail {

enum class Outcome {
    Delivered,  // stored now, or stored by an earlier try
    Failed,     // cannot be stored: report it
    Retry,      // a passing trouble (busy, unreachable, full): try again on a later pass
};

struct DeliveryResult {
    Outcome outcome = Outcome::Delivered;
    std::string reason;
    bool earlier = false;  // delivered by an earlier try: nothing stored now
};

// The path this server opens a person's mail file by: "MailFile" below the data directory of
// "MailServer" (this server when empty or its own name). False with a reason when no mail file
// is named or the path would leave the server's data directory (absolute, or a network path).
bool mailFilePath(const Person &person, std::string &path, std::string &reason);

// Stores a copy of `note` (its universal id kept) in the database at `path`, unless a note with
// that universal id is already there: a message tried again after a crash is not delivered twice.
DeliveryResult storeOnce(VHANDLE note, const std::string &path);

}  // namespace vantra::mail
