// Certificates and certificate chains. A certificate binds a canonical name and its kind to the
// holder's public signing and encryption keys for a period; the issuing certifier signs it with
// its Ed25519 key. A chain starts with the holder's certificate and goes up through its
// certifiers to the organisation certifier, whose certificate it issued itself.
//
// Binary form of a certificate (little-endian):
//   "VCRT", u16 format 1, u16 kind, u32 flags (0), u16 length + subject name,
//   u16 length + issuer name, 32-byte signing key, 32-byte encryption key,
//   TIMEDATE not-before, TIMEDATE not-after (each w[0] then w[1]), 64-byte signature.
// The signature covers "vantra certificate 1" and a NUL, then every byte before the signature.
// A chain: "VCHN", u16 format 1, u16 count (1-8), then per certificate u32 length + its bytes.
// Text form of a chain (certificate files, the "Certificate" item): "vcert1:" + base64.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantra/vtypes.h"

namespace vantra::identity {

using SignPublicKey = std::array<unsigned char, 32>;
using BoxPublicKey = std::array<unsigned char, 32>;
using Signature = std::array<unsigned char, 64>;

inline constexpr uint16_t kCertificateFormat = 1;
inline constexpr size_t kMaxChainLength = 8;
inline constexpr std::string_view kCertificateTextPrefix = "vcert1:";

struct Certificate {
    uint16_t kind = 0;  // VSEC_IDKIND_
    std::string subject;
    std::string issuer;
    SignPublicKey signKey{};
    BoxPublicKey boxKey{};
    TIMEDATE notBefore{};
    TIMEDATE notAfter{};
    Signature signature{};

    // The bytes the issuer signs.
    std::vector<unsigned char> toBeSigned() const;
    std::vector<unsigned char> encode() const;
    // VNOERROR, VERR_ID_VERSION for another format, VERR_ID_BAD_CERT for anything malformed.
    static VSTATUS decode(std::span<const unsigned char> bytes, Certificate &out);

    bool selfIssued() const;
    bool isCertifier() const;
    // True when `at` lies within not-before .. not-after.
    bool validAt(const TIMEDATE &at) const;
};

struct CertificateChain {
    std::vector<Certificate> certificates;  // [0] the holder, last the organisation certifier

    const Certificate &holder() const { return certificates.front(); }
    bool empty() const { return certificates.empty(); }

    std::vector<unsigned char> encode() const;
    static VSTATUS decode(std::span<const unsigned char> bytes, CertificateChain &out);
    std::string toText() const;
    static VSTATUS fromText(std::string_view text, CertificateChain &out);
};

// True for a stamp with both a date and a time (the only stamps a certificate period takes).
bool fullStamp(const TIMEDATE &t);

// Signs `cert` (its signature field) with the issuer's Ed25519 secret key (64 bytes).
VSTATUS signCertificate(Certificate &cert, std::span<const unsigned char> issuerSecretKey);

// True when the certificate's signature verifies with `issuerKey`.
bool certificateSignedBy(const Certificate &cert, const SignPublicKey &issuerKey);

}  // namespace vantra::identity
