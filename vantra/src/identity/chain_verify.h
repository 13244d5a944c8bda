// Verifying a certificate chain against a trusted certifier.
#pragma once

#include <string>

#include "identity/certificate.h"

namespace vantra::identity {

// A certifier the verifier trusts: its name and its public signing key. Both must match: a
// certificate holding the key under another name is not trusted.
struct TrustedCertifier {
    std::string name;
    SignPublicKey signKey{};
};

// The trusted certifier a chain leads to when it is taken as genuine: its last certificate.
TrustedCertifier chainRoot(const CertificateChain &chain);

// Who a verified chain names.
struct VerifiedHolder {
    std::string holder;     // the holder's canonical name
    std::string certifier;  // the name of the certifier that certified the holder
};

// Walks the chain from the holder up. Every certificate must be valid at `at`; each must be
// signed by the next one (the organisation certificate at the end by itself), name the next one
// as its issuer and lie below its name; issuers must be certifiers. The walk succeeds at the
// first certificate whose name and key are the trusted certifier's (the holder itself may be
// it). VERR_ID_BAD_CERT for a broken chain or signature, VERR_ID_NAME_SCOPE for a name outside
// its certifier's, VERR_ID_EXPIRED for a certificate out of its period, VERR_ID_UNTRUSTED when
// the chain never reaches the trusted certifier.
VSTATUS verifyChain(const CertificateChain &chain, const TrustedCertifier &trusted,
                    const TIMEDATE &at, VerifiedHolder *out = nullptr);

}  // namespace vantra::identity
