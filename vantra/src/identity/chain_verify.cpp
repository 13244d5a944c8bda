#include "identity/chain_verify.h"

#include <sodium.h>

#include "identity/crypto_ready.h"
#include "identity/id_names.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

bool isTrusted(const Certificate &c, const TrustedCertifier &trusted) {
    return sodium_memcmp(c.signKey.data(), trusted.signKey.data(), c.signKey.size()) == 0 &&
           sameName(c.subject, trusted.name);
}

// The organisation certificate names itself and nothing else: "O=Org" or "O=Org/C=CC".
bool organisationName(const std::string &name) {
    return name.starts_with("O=") || name.starts_with("o=");
}

}  // namespace

TrustedCertifier chainRoot(const CertificateChain &chain) {
    TrustedCertifier root;
    if (chain.empty()) return root;
    root.name = chain.certificates.back().subject;
    root.signKey = chain.certificates.back().signKey;
    return root;
}

VSTATUS verifyChain(const CertificateChain &chain, const TrustedCertifier &trusted,
                    const TIMEDATE &at, VerifiedHolder *out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (chain.empty()) return VERR_ID_BAD_CERT;
    const auto &certs = chain.certificates;
    for (size_t i = 0; i < certs.size(); ++i) {
        const Certificate &cert = certs[i];
        if (!cert.validAt(at)) return VERR_ID_EXPIRED;
        if (i > 0) {
            // `cert` issued the one below it.
            if (!cert.isCertifier() || !sameName(certs[i - 1].issuer, cert.subject))
                return VERR_ID_BAD_CERT;
            if (!isBelow(certs[i - 1].subject, cert.subject)) return VERR_ID_NAME_SCOPE;
        }
        if (isTrusted(cert, trusted)) {
            // The trusted certifier vouches for what lies below; its own certificate, which
            // gives the holder's name when the holder is the certifier, must be its own work
            // or its certifier's.
            const bool root = cert.selfIssued();
            const SignPublicKey &issuerKey =
                root ? cert.signKey : (i + 1 < certs.size() ? certs[i + 1].signKey : cert.signKey);
            if (i == 0 && !certificateSignedBy(cert, issuerKey)) return VERR_ID_BAD_CERT;
            if (out != nullptr) *out = VerifiedHolder{certs[0].subject, certs[0].issuer};
            return VNOERROR;
        }
        if (cert.selfIssued()) {
            // An organisation certifier that is not the trusted one: the chain ends here.
            if (i + 1 != certs.size() || cert.kind != VSEC_IDKIND_ORGANISATION ||
                !organisationName(cert.subject) || !certificateSignedBy(cert, cert.signKey))
                return VERR_ID_BAD_CERT;
            return VERR_ID_UNTRUSTED;
        }
        if (i + 1 == certs.size()) return VERR_ID_UNTRUSTED;  // its certifier is not in the chain
        if (!certificateSignedBy(cert, certs[i + 1].signKey)) return VERR_ID_BAD_CERT;
    }
    return VERR_ID_UNTRUSTED;
}

}  // namespace vantra::identity
