#include "signature/signer_trust.h"

#include "identity/cert_registry.h"
#include "identity/signing.h"
#include "vantra/vstatus.h"

namespace vantra::signature {

namespace {

// The organisation certifier the registry holds under the name `chain` ends with, as an anchor.
bool registryAnchor(const identity::CertificateChain &chain, identity::TrustedCertifier &out) {
    const std::string directory = identity::FileCertificateRegistry::defaultDirectory();
    if (directory.empty()) return false;
    identity::CertificateChain known;
    if (identity::FileCertificateRegistry(directory).lookup(identity::chainRoot(chain).name,
                                                            known) != VNOERROR)
        return false;
    // Only a certifier's own self-issued certificate is an anchor, never a user's or a server's.
    if (known.certificates.size() != 1 || !known.holder().selfIssued() ||
        !known.holder().isCertifier())
        return false;
    out = identity::chainRoot(known);
    return true;
}

}  // namespace

VSTATUS verifyTrustedSignature(std::span<const unsigned char> message,
                               const identity::Signature &signature,
                               const identity::CertificateChain &chain, const TIMEDATE &at,
                               identity::VerifiedHolder &who) {
    identity::TrustedCertifier trusted;
    VSTATUS status = identity::trustedCertifierOfIdInUse(trusted);
    if (status == VNOERROR) {
        status = identity::verifySignedBytes(message, signature, chain, trusted, at, &who);
        if (status != VERR_ID_UNTRUSTED) return status;
    }
    identity::TrustedCertifier known;
    if (registryAnchor(chain, known) &&
        identity::verifySignedBytes(message, signature, chain, known, at, &who) == VNOERROR)
        return VNOERROR;
    return status;
}

}  // namespace vantra::signature
