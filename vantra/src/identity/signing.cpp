/*
 * Signs messages with an opened ID and checks such signatures against a certificate chain. Both
 * directions build the signed bytes through signedForm(), so signer and verifier must agree on its
 * prefix byte for byte. The trust anchor that verification needs can come from
 * trustedCertifierOfIdInUse(), which reads it from the ID file in use.
 */
#include "identity/signing.h"

#include <sodium.h>

#include <new>
#include <string_view>
#include <vector>

#include "identity/crypto_ready.h"
#include "identity/id_in_use.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// The length is given because the view would otherwise stop at the NUL: 18 characters and the NUL
// make 19 bytes.
constexpr std::string_view kSignatureContext{"vantra signature 1\0", 19};

std::vector<unsigned char> signedForm(std::span<const unsigned char> message) {
    std::vector<unsigned char> bytes(kSignatureContext.begin(), kSignatureContext.end());
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

}  // namespace

VSTATUS signBytes(const OpenedId &signer, std::span<const unsigned char> message, Signature &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    // The signing call takes no key length and reads a fixed number of bytes, so a missing or
    // short key has to be refused first.
    if (signer.secrets.signSecret.size() != crypto_sign_SECRETKEYBYTES) return VERR_BAD_PARAM;
    try {
        const std::vector<unsigned char> bytes = signedForm(message);
        if (crypto_sign_detached(out.data(), nullptr, bytes.data(), bytes.size(),
                                 signer.secrets.signSecret.data()) != 0)
            return VERR_ID_CRYPTO;
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS verifySignedBytes(std::span<const unsigned char> message, const Signature &signature,
                          const CertificateChain &signerChain, const TrustedCertifier &trusted,
                          const TIMEDATE &at, VerifiedHolder *out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (signerChain.empty()) return VERR_ID_BAD_CERT;
    try {
        const std::vector<unsigned char> bytes = signedForm(message);
        // The signature is checked before the chain, so a changed message yields
        // VERR_ID_BAD_SIGNATURE even when the chain would fail too.
        if (crypto_sign_verify_detached(signature.data(), bytes.data(), bytes.size(),
                                        signerChain.holder().signKey.data()) != 0)
            return VERR_ID_BAD_SIGNATURE;
        return verifyChain(signerChain, trusted, at, out);
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS trustedCertifierOfIdInUse(TrustedCertifier &out) {
    const auto path = idInUsePath();
    if (!path) return VERR_ID_NO_ID;
    if (path->empty()) return VERR_ID_FILE_MISSING;
    IdPublic pub;
    if (VSTATUS status = readIdPublic(*path, pub); status != VNOERROR) return idFileStatus(status);
    out = chainRoot(pub.chain);
    return VNOERROR;
}

}  // namespace vantra::identity
