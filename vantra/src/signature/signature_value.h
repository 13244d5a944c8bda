// The value of the "$Signature" item (type word VTYPE_SIGNATURE first, then little-endian):
//   u16 format 1, TIMEDATE signing time (w[0] then w[1]), u32 length + the signer's certificate
//   chain (binary form, holder first), 64-byte Ed25519 signature over the note's signed form
//   (signed_form.h) made with the chain holder's key.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "identity/certificate.h"
#include "vantra/vtypes.h"

namespace vantra::signature {

inline constexpr uint16_t kSignatureFormat = 1;

struct SignatureValue {
    TIMEDATE signedAt{};
    identity::CertificateChain chain;
    identity::Signature signature{};
};

// The item value, type word first.
std::vector<unsigned char> encodeSignatureValue(const SignatureValue &value);

// VERR_SIG_VERSION for another format, VERR_SIG_DAMAGED for anything malformed (another type
// word, short or trailing bytes, a chain that does not decode).
VSTATUS decodeSignatureValue(std::span<const unsigned char> bytes, SignatureValue &out);

}  // namespace vantra::signature
