// SECKFMGetUserName, SECKFMCreatePassword, SECKFMGetCertifierCtx and SECKFMFreeCertifierCtx.
#include <cstring>

#include "identity/certifier_contexts.h"
#include "identity/id_in_use.h"
#include "identity/password_key.h"
#include "identity/registration.h"
#include "runtime/call_boundary.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// The terminating NUL is copied too, so a name of exactly VSEC_NAME_SIZE bytes is already too
// long. On VERR_BUFFER_SMALL the buffer is left as it was.
VSTATUS copyName(const std::string &name, char *buffer) {
    if (name.size() >= VSEC_NAME_SIZE) return VERR_BUFFER_SMALL;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return VNOERROR;
}

}  // namespace

}  // namespace vantra::identity

using namespace vantra::identity;

extern "C" {

VSTATUS SECKFMGetUserName(char *buffer) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (buffer == nullptr) return VERR_BAD_PARAM;
        // Emptied before the lookup, so that a failing call still leaves a readable, empty string.
        buffer[0] = '\0';
        std::string name;
        if (VSTATUS status = processUserName(name); status != VNOERROR) return status;
        return copyName(name, buffer);
    });
}

VSTATUS SECKFMCreatePassword(const char *password, VSECPASSWORD *out) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (out == nullptr) return VERR_BAD_PARAM;
        // A null password counts as length 0, so it gets a digest as well and is not an error.
        const size_t length = password != nullptr ? std::strlen(password) : 0;
        if (length > kMaxPasswordBytes) return VERR_BAD_PARAM;
        const SecretBytes digest = passwordDigest(password, length);
        // The tag marks the struct as filled in; SECKFMGetCertifierCtx refuses a password without
        // it before it looks at the digest.
        out->tag = VSEC_PASSWORD_TAG;
        std::memcpy(out->digest, digest.data(), sizeof out->digest);
        return VNOERROR;
    });
}

VSTATUS SECKFMGetCertifierCtx(const char *idFile, const VSECPASSWORD *password, const char *logFile,
                              const TIMEDATE *expiration, char *certifierName, VHANDLE *context,
                              VBOOL *hierarchical, uint16_t *idFileVersion) {
    return vantra::callBoundary([&]() -> VSTATUS {
        // Every output is optional and is reset before the first check, so that a failing return
        // never leaves a stale handle or name with the caller.
        if (certifierName != nullptr) certifierName[0] = '\0';
        if (context != nullptr) *context = VNULLHANDLE;
        if (hierarchical != nullptr) *hierarchical = VFALSE;
        if (idFileVersion != nullptr) *idFileVersion = 0;
        if (password != nullptr && password->tag != VSEC_PASSWORD_TAG) return VERR_BAD_PARAM;
        // Without a password the file is tried with the digest of the empty one, so an absent
        // password and "" are not told apart here.
        const SecretBytes digest =
            password != nullptr ? SecretBytes::copyOf({password->digest, sizeof password->digest})
                                : passwordDigest("", 0);
        std::shared_ptr<CertifierContext> opened;
        if (VSTATUS status = openCertifierContext(idFile, digest, logFile, expiration, opened);
            status != VNOERROR)
            return status;
        // Name and version are read now because the move into addCertifierContext below leaves
        // `opened` empty.
        const std::string name = opened->certifier.name();
        const uint16_t version = opened->certifier.pub.format;
        VHANDLE handle = VNULLHANDLE;
        if (VSTATUS status = addCertifierContext(std::move(opened), handle); status != VNOERROR)
            return status;
        if (certifierName != nullptr) copyName(name, certifierName);
        if (context != nullptr)
            *context = handle;
        else
            freeCertifierContext(handle);  // nobody could ever free it
        // Reaching this point means the context was opened and registered; VTRUE is the only value
        // reported on success.
        if (hierarchical != nullptr) *hierarchical = VTRUE;
        if (idFileVersion != nullptr) *idFileVersion = version;
        return VNOERROR;
    });
}

VSTATUS SECKFMFreeCertifierCtx(VHANDLE context) {
    return vantra::callBoundary([&]() -> VSTATUS { return freeCertifierContext(context); });
}

}  // extern "C"
