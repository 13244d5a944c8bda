// Whom a note signature is trusted from. The process trusts the organisation certifier at the
// end of its own ID's chain; besides it, an organisation certifier whose own certificate the
// administrator placed in the certificate registry (the "certs" folder of the data directory) is
// trusted, by its name and key, for signatures of IDs it certified. Nothing else is: a chain
// carried in a signature is only a claim until it leads to one of these.
#pragma once

#include <span>

#include "identity/certificate.h"
#include "identity/chain_verify.h"

namespace vantra::signature {

// VNOERROR when `signature` is the holder of `chain`'s over `message` and the chain verifies at
// `at` against a trusted certifier; `who` names the signer and its certifier. Otherwise the
// status of the check against the ID in use's certifier (VERR_ID_BAD_SIGNATURE,
// VERR_ID_UNTRUSTED, VERR_ID_BAD_CERT, ..., VERR_ID_NO_ID for a process without an ID).
VSTATUS verifyTrustedSignature(std::span<const unsigned char> message,
                               const identity::Signature &signature,
                               const identity::CertificateChain &chain, const TIMEDATE &at,
                               identity::VerifiedHolder &who);

}  // namespace vantra::signature
