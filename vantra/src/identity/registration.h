// Registration of certifiers, servers and users: the checks, the new ID's name, its ID file,
// the address-book document and the certification log. The C calls REGNew* are thin wrappers.
#pragma once

#include <cstdint>
#include <memory>

#include "identity/certifier_contexts.h"
#include "identity/id_file.h"

namespace vantra::identity {

// What every registration is given.
struct RegistrationCommon {
    const char *registrationServer = nullptr;  // NULL, "" or this server's name
    const char *password = nullptr;            // NULL or "" = no password
    const char *idFile = nullptr;
    const char *location = nullptr;
    const char *comment = nullptr;
    uint32_t flags = 0;  // VREG_ bits
    uint16_t minPasswordLength = 0;
    KdfLimits limits = KdfLimits::interactive();
};

struct CertifierRegistration {
    uint16_t kind = 0;  // VSEC_IDKIND_ORGANISATION or VSEC_IDKIND_UNIT
    const char *country = nullptr;
    const char *organisation = nullptr;
    const char *unit = nullptr;
};

struct ServerRegistration {
    uint16_t clientClass = 1;
    const char *orgUnit = nullptr;
    const char *serverName = nullptr;
    const char *domain = nullptr;
    const char *network = nullptr;
    const char *administrator = nullptr;
    const char *serverTitle = nullptr;
    const char *netAddress = nullptr;
};

struct UserRegistration {
    uint16_t clientClass = 1;
    const char *orgUnit = nullptr;
    const char *userName = nullptr;
    const char *shortName = nullptr;
    const char *internetAddress = nullptr;
    uint16_t mailSystem = 99;
    const char *mailServer = nullptr;
    const char *mailFile = nullptr;
    const char *mailAddress = nullptr;
};

// Opens a certifier ID as a context (see SECKFMGetCertifierCtx). `logFile` may be NULL or "".
VSTATUS openCertifierContext(const char *idFile, const SecretBytes &passwordDigest,
                             const char *logFile, const TIMEDATE *expiration,
                             std::shared_ptr<CertifierContext> &out);

// The registrations; `pub` (may be NULL) receives the new ID's public part.
VSTATUS registerCertifier(VHANDLE certifierCtx, const CertifierRegistration &what,
                          const RegistrationCommon &common, IdPublic *pub = nullptr);
VSTATUS registerServer(VHANDLE certifierCtx, const ServerRegistration &what,
                       const RegistrationCommon &common, IdPublic *pub = nullptr);
VSTATUS registerUser(VHANDLE certifierCtx, const UserRegistration &what,
                     const RegistrationCommon &common, IdPublic *pub = nullptr);

}  // namespace vantra::identity
