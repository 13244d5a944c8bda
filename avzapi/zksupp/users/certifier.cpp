// Information from ID files and the session's certifier.
#include <sodium.h>

#include <cstring>

#include "vantra/vsecurity.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"

namespace {

// A password structure opens the certifier as the password would: wiped on every path.
class PasswordStructure {
  public:
    // sodium_memzero is used because a plain memset of an object about to die may be optimised
    // away. As a destructor it also runs on early error returns.
    ~PasswordStructure() { sodium_memzero(&value, sizeof value); }
    VSECPASSWORD value{};
};

}  // namespace

extern "C" {

// Clearing the handle lets this be called again, or with no certifier set, without freeing a
// context twice.
void ZKIUserReleaseCertifier(SESSION *session) {
    if (session->certifierContext != 0) SECKFMFreeCertifierCtx(session->certifierContext);
    session->certifierContext = 0;
}

// What value must point to depends on code: a buffer of ZKMAXLEN_USER_NAME bytes for the name,
// room for a uint32_t for the other codes.
ZKSTATUS ZKUserGetProperty(const char *idFile, uint32_t code, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        if (idFile == nullptr || idFile[0] == '\0' || value == nullptr)
            return ZKError(ZKFAIL_NULL_PARAMETER);
        // Checked before the cast to 16 bits below, which would turn 0x10001 into the valid code
        // 1.
        if (code < 1 || code > 7) return ZKError(ZKFAIL_INVALID_PROPERTY);
        const uint16_t size = code == VREG_IDINFO_NAME ? ZKMAXLEN_USER_NAME : sizeof(uint32_t);
        const VSTATUS status = REGGetIDInfo(idFile, static_cast<uint16_t>(code), value, size);
        return status == VNOERROR ? ZKSUCCESS : ZKError(VERR(status));
    });
}

ZKSTATUS ZKUserSetCertifier(const char *certifierFile, const char *password,
                            const ZKDATETIME *expiration, const char *logFile, char *certifierName,
                            uint32_t *hierarchical, uint32_t *idFileVersion) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        // An empty file name is a request, not an error: it drops the session's certifier.
        if (certifierFile == nullptr || certifierFile[0] == '\0') {
            ZKIUserReleaseCertifier(session);
            return ZKSUCCESS;
        }
        // The three outputs are optional. They are cleared before the first step that can fail, so
        // an error does not leave old values in them.
        if (certifierName != nullptr) certifierName[0] = '\0';
        if (hierarchical != nullptr) *hierarchical = 0;
        if (idFileVersion != nullptr) *idFileVersion = 0;
        PasswordStructure structure;
        const bool withPassword = password != nullptr && password[0] != '\0';
        if (withPassword) {
            const VSTATUS status = SECKFMCreatePassword(password, &structure.value);
            if (status != VNOERROR) return ZKError(VERR(status));
        }
        // The cast of expiration below relies on this; a null expiration is passed on as null.
        static_assert(sizeof(ZKDATETIME) == sizeof(TIMEDATE),
                      "a ZKDATETIME is a platform time stamp");
        VHANDLE context = 0;
        VBOOL isHierarchical = VFALSE;
        uint16_t version = 0;
        session->scratch[0] = '\0';
        // An empty password or log file name is handed over as null, just like a missing one. The
        // name goes to scratch, since the caller may not want it.
        const VSTATUS status =
            SECKFMGetCertifierCtx(certifierFile, withPassword ? &structure.value : nullptr,
                                  logFile != nullptr && logFile[0] != '\0' ? logFile : nullptr,
                                  reinterpret_cast<const TIMEDATE *>(expiration), session->scratch,
                                  &context, &isHierarchical, &version);
        if (status != VNOERROR) return ZKError(VERR(status));
        // The old certifier is released only once the new one is open, so a wrong file or password
        // leaves it in force. It must go before the handle is overwritten, or its context could no
        // longer be freed.
        ZKIUserReleaseCertifier(session);
        session->certifierContext = context;
        // The name in scratch is formatted for the session before the caller sees it.
        if (certifierName != nullptr) _FormatUsername(session, session->scratch, certifierName);
        if (hierarchical != nullptr) *hierarchical = isHierarchical ? 1 : 0;
        if (idFileVersion != nullptr) *idFileVersion = version;
        return ZKSUCCESS;
    });
}

}  // extern "C"
