// Signing bytes with an ID and verifying a signature together with the signer's certificate
// chain. Signatures are Ed25519 over "vantra signature 1", a NUL and the message, so a signed
// message can never pass for a certificate (whose signatures carry another prefix).
#pragma once

#include <span>

#include "identity/chain_verify.h"
#include "identity/id_file.h"

namespace vantra::identity {

VSTATUS signBytes(const OpenedId &signer, std::span<const unsigned char> message, Signature &out);

// VNOERROR when `signature` is the chain holder's over `message` and the chain verifies against
// `trusted` at `at` (see verifyChain). VERR_ID_BAD_SIGNATURE for a signature that does not fit
// the message (a changed message, another signer's key), otherwise verifyChain's statuses.
VSTATUS verifySignedBytes(std::span<const unsigned char> message, const Signature &signature,
                          const CertificateChain &signerChain, const TrustedCertifier &trusted,
                          const TIMEDATE &at, VerifiedHolder *out = nullptr);

// The certifier the process trusts: the organisation certifier at the end of the ID in use's
// chain (read from the public part; no password needed). VERR_ID_NO_ID without an ID in use.
VSTATUS trustedCertifierOfIdInUse(TrustedCertifier &out);

}  // namespace vantra::identity
