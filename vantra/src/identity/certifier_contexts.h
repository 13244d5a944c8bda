// Certifier contexts: an opened certifier ID behind a small handle (1-65535), as the
// registration calls use it. A handle number is reused only after every other number has been
// used, so a stale handle finds nothing for a long time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "identity/id_file.h"

namespace vantra::identity {

struct CertifierContext {
    OpenedId certifier;
    std::optional<TIMEDATE> expiration;  // of the certificates it issues; none = the default
    std::string logPath;                 // resolved; empty = no log
};

// Takes the context and gives its handle; VERR_HANDLES_FULL when every number is in use.
VSTATUS addCertifierContext(std::shared_ptr<CertifierContext> context, VHANDLE &handle);

// The context of a handle; null for 0 or an unknown handle.
std::shared_ptr<CertifierContext> findCertifierContext(VHANDLE handle);

// Forgets the handle; the keys are wiped once the last user lets go. VERR_INVALID_HANDLE for 0
// or an unknown handle.
VSTATUS freeCertifierContext(VHANDLE handle);

}  // namespace vantra::identity
