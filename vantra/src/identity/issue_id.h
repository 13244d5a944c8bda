// Making a new ID: fresh keys, a certificate from its certifier (or from itself for an
// organisation certifier) and the encrypted file.
#pragma once

#include <string>
#include <vector>

#include "identity/id_file.h"

namespace vantra::identity {

struct NewIdRequest {
    uint16_t kind = 0;                    // VSEC_IDKIND_
    std::string name;                     // canonical; below the certifier's name
    const OpenedId *certifier = nullptr;  // none: an organisation certifier certifies itself
    TIMEDATE notAfter{};                  // must lie in the future
    bool hasPassword = false;             // recorded in the file's flags
    KdfLimits limits = KdfLimits::interactive();
};

// The default certificate period: 30 years for an organisation certifier, 10 years for a unit
// certifier, 2 years for servers and users, counted from `now`.
TIMEDATE defaultExpiry(uint16_t kind, const TIMEDATE &now);

// Builds the ID: its public part into `pub`, the file's bytes into `fileBytes`. The private keys
// live only in secret memory and, encrypted, in `fileBytes`. VERR_ID_NAME_SCOPE when the name is
// not below the certifier's, VERR_ID_NOT_CERTIFIER / VERR_ID_EXPIRED for an unusable certifier,
// VERR_TIME_INVALID for an expiry not in the future.
VSTATUS issueId(const NewIdRequest &request, const SecretBytes &passwordDigest, IdPublic &pub,
                std::vector<unsigned char> &fileBytes);

}  // namespace vantra::identity
