// REGGetIDInfo, REGNewCertifier, REGNewServerExtended and REGNewWorkstationExtended.
#include <cstring>
#include <new>

#include "identity/id_file.h"
#include "identity/id_files_io.h"
#include "identity/registration.h"
#include "runtime/call_boundary.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

namespace {

// The 4-byte value of kinds 1-6.
uint32_t infoValue(const IdPublic &pub, uint16_t kind) {
    // An unrecognised kind would fall through to the flags, so the caller has to check the range
    // and deal with the name before coming here.
    const Certificate &cert = pub.chain.holder();
    switch (kind) {
        case VREG_IDINFO_VERSION:
            return pub.format;
        case VREG_IDINFO_KIND:
            return pub.kind;
        case VREG_IDINFO_STRENGTH:
            return 256;
        case VREG_IDINFO_CERTIFIED:
            // An organisation certifier signs its own certificate and so reports 0; an ID issued
            // by another certifier reports 1.
            return cert.selfIssued() ? 0 : 1;
        case VREG_IDINFO_EXPIRY:
            // A day number without the time of day: an expiry of 2028-03-15 gives 2461846.
            return TimeExtractJulianDate(&cert.notAfter);
        default:
            return pub.flags;
    }
}

// The arguments every registration call shares.
RegistrationCommon commonArguments(const char *registrationServer, const char *password,
                                   const char *idFile, const char *location, const char *comment,
                                   uint32_t flags, uint16_t minPasswordLength) {
    RegistrationCommon common;
    common.registrationServer = registrationServer;
    common.password = password;
    common.idFile = idFile;
    common.location = location;
    common.comment = comment;
    common.flags = flags;
    common.minPasswordLength = minPasswordLength;
    return common;
}

}  // namespace

}  // namespace vantra::identity

using namespace vantra::identity;

extern "C" {

// Reads only the public part of the file, so no password is needed. The arguments are checked
// before the file is touched, and `output` is written only on success: a terminated string for the
// name, a 4-byte integer for the other kinds.
VSTATUS REGGetIDInfo(const char *idFile, uint16_t kind, void *output, uint16_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (idFile == nullptr || idFile[0] == '\0' || output == nullptr) return VERR_BAD_PARAM;
        if (kind < VREG_IDINFO_VERSION || kind > VREG_IDINFO_NAME) return VERR_BAD_PARAM;

        const std::string path = resolveIdPath(idFile);
        if (path.empty()) return VSTATUS{VERR_NOT_INITIALIZED};
        IdPublic pub;
        if (VSTATUS status = readIdPublic(path, pub); status != VNOERROR) return status;
        if (kind == VREG_IDINFO_NAME) {
            const std::string &name = pub.name();
            // The terminating zero counts: "CN=Ann Lee/OU=Sales/O=Acme" has 26 characters and
            // needs 27 bytes. A shorter buffer gets an error, not a truncated name.
            if (name.size() + 1 > size) return VSTATUS{VERR_BUFFER_SMALL};
            std::memcpy(output, name.c_str(), name.size() + 1);
            return VSTATUS{VNOERROR};
        }
        // A larger buffer is accepted, but just its first four bytes are filled.
        if (size < sizeof(uint32_t)) return VSTATUS{VERR_BUFFER_SMALL};
        const uint32_t value = infoValue(pub, kind);
        // Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
        std::memcpy(output, &value, sizeof value);
        return VSTATUS{VNOERROR};
    });
}

// The unnamed parameters, `remark` among them, are accepted and ignored. They have to keep their
// places, since C callers pass arguments by position.
VSTATUS REGNewCertifier(VHANDLE certifierCtx, uint16_t kind, const char *registrationServer,
                        const char *country, const char *organisation, const char *unit,
                        const char *password, const char *idFile, const char *location,
                        const char *comment, const char * /*reserved11*/,
                        const char * /*reserved12*/, const char * /*remark*/, uint32_t flags,
                        uint32_t /*reserved15*/, uint16_t minPasswordLength,
                        const void * /*reserved17*/, const void * /*reserved18*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Filled by position. Country, organisation and unit have the same type, so exchanging two
        // of them would still compile and would build a wrong name.
        CertifierRegistration what{kind, country, organisation, unit};
        const RegistrationCommon common = commonArguments(
            registrationServer, password, idFile, location, comment, flags, minPasswordLength);
        return registerCertifier(certifierCtx, what, common);
    });
}

VSTATUS REGNewServerExtended(VHANDLE certifierCtx, uint16_t clientClass,
                             const char *registrationServer, const char *orgUnit,
                             const char *serverName, const char *password, const char *idFile,
                             const char *location, const char *comment, const char *domain,
                             const char *network, const char *administrator,
                             const char *serverTitle, const char *netAddress, uint32_t flags,
                             uint16_t minPasswordLength, const void * /*reserved17*/,
                             const void * /*reserved18*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The order here is that of the structure's members. Password, ID file, location and
        // comment stand in the middle of the parameter list but travel in `common` instead.
        ServerRegistration what{clientClass, orgUnit,       serverName,  domain,
                                network,     administrator, serverTitle, netAddress};
        const RegistrationCommon common = commonArguments(
            registrationServer, password, idFile, location, comment, flags, minPasswordLength);
        return registerServer(certifierCtx, what, common);
    });
}

VSTATUS REGNewWorkstationExtended(
    VHANDLE certifierCtx, uint16_t clientClass, const char *registrationServer, const char *orgUnit,
    const char *userName, const char *shortName, const char *internetAddress, const char *password,
    const char *idFile, const char *location, const char *comment, uint16_t mailSystem,
    const char *mailServer, const char *mailFile, const char *mailAddress,
    const char * /*reserved16*/, const char * /*reserved17*/, uint32_t flags,
    uint16_t minPasswordLength, const void * /*reserved20*/, const void * /*reserved21*/) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // The mail fields follow the Internet address directly here, although the C call has the
        // password, file, location and comment between them. Most neighbours are plain strings, so
        // the compiler would not notice a wrong order.
        UserRegistration what{clientClass, orgUnit,    userName, shortName,  internetAddress,
                              mailSystem,  mailServer, mailFile, mailAddress};
        const RegistrationCommon common = commonArguments(
            registrationServer, password, idFile, location, comment, flags, minPasswordLength);
        return registerUser(certifierCtx, what, common);
    });
}

}  // extern "C"
