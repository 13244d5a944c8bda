/*
 * Turns certificates and chains into bytes and text and back, and makes and checks certificate
 * signatures. One body writer serves both the stored form and the signed message, so the two
 * cannot drift apart. Text is decoded to bytes, the bytes to a chain and each of its parts to a
 * certificate, and the output is set only after everything has passed. Decoding checks form alone;
 * whether a signature holds is asked separately through certificateSignedBy.
 */
#include "identity/certificate.h"

#include <sodium.h>

#include <algorithm>

#include "identity/byte_io.h"
#include "identity/crypto_ready.h"
#include "identity/id_names.h"
#include "time/stamp.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::identity {

namespace {

constexpr std::string_view kCertTag = "VCRT";
constexpr std::string_view kChainTag = "VCHN";
// The length is given because a view made from the plain literal would stop at the NUL: 20
// characters and the NUL make 21.
constexpr std::string_view kSigningContext{"vantra certificate 1\0", 21};
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxCertificateBytes = 1024;

// The field order must match Certificate::decode, and any change to these bytes makes existing
// signatures fail.
void writeBody(ByteWriter &w, const Certificate &c) {
    w.text(kCertTag);
    w.u16(kCertificateFormat);
    w.u16(c.kind);
    w.u32(0);  // flags, none defined yet
    w.shortText(c.subject);
    w.shortText(c.issuer);
    w.bytes(c.signKey);
    w.bytes(c.boxKey);
    w.time(c.notBefore);
    w.time(c.notAfter);
}

}  // namespace

bool fullStamp(const TIMEDATE &t) {
    return stamp::decode(t).kind == stamp::Kind::Full;
}

namespace {

bool knownKind(uint16_t kind) {
    return kind >= VSEC_IDKIND_USER && kind <= VSEC_IDKIND_SERVER;
}

}  // namespace

std::vector<unsigned char> Certificate::toBeSigned() const {
    ByteWriter w;
    w.text(kSigningContext);
    writeBody(w, *this);
    return std::move(w.data());
}

std::vector<unsigned char> Certificate::encode() const {
    ByteWriter w;
    writeBody(w, *this);
    w.bytes(signature);
    return std::move(w.data());
}

VSTATUS Certificate::decode(std::span<const unsigned char> bytes, Certificate &out) {
    ByteReader r(bytes);
    if (!r.expect(kCertTag)) return VERR_ID_BAD_CERT;
    // Input that ends inside the format number counts as malformed, not as another version.
    if (r.u16() != kCertificateFormat) return r.ok() ? VERR_ID_VERSION : VERR_ID_BAD_CERT;
    Certificate c;
    c.kind = r.u16();
    const uint32_t flags = r.u32();
    c.subject = r.shortText(kMaxNameBytes);
    c.issuer = r.shortText(kMaxNameBytes);
    auto sign = r.bytes(c.signKey.size());
    auto box = r.bytes(c.boxKey.size());
    c.notBefore = r.time();
    c.notAfter = r.time();
    auto sig = r.bytes(c.signature.size());
    // This one test after the last read stands for all the reads above, before any span is copied.
    // Flags other than 0 are refused because Certificate does not keep them: toBeSigned would
    // write 0 and no longer rebuild the signed bytes. Equal start and end stamps are accepted.
    if (!r.atEnd() || flags != 0 || !knownKind(c.kind) || c.subject.empty() || c.issuer.empty() ||
        !fullStamp(c.notBefore) || !fullStamp(c.notAfter) ||
        TimeDateCompare(&c.notBefore, &c.notAfter) > 0)
        return VERR_ID_BAD_CERT;
    std::copy(sign.begin(), sign.end(), c.signKey.begin());
    std::copy(box.begin(), box.end(), c.boxKey.begin());
    std::copy(sig.begin(), sig.end(), c.signature.begin());
    out = std::move(c);
    return VNOERROR;
}

// Compares names only; that the key fits too is shown by checking the signature with the
// certificate's own key.
bool Certificate::selfIssued() const {
    return sameName(subject, issuer);
}

bool Certificate::isCertifier() const {
    return kind == VSEC_IDKIND_ORGANISATION || kind == VSEC_IDKIND_UNIT;
}

bool Certificate::validAt(const TIMEDATE &at) const {
    return TimeDateCompare(&notBefore, &at) <= 0 && TimeDateCompare(&at, &notAfter) <= 0;
}

std::vector<unsigned char> CertificateChain::encode() const {
    ByteWriter w;
    w.text(kChainTag);
    w.u16(kCertificateFormat);
    w.u16(static_cast<uint16_t>(certificates.size()));
    for (const Certificate &c : certificates) w.block(c.encode());
    return std::move(w.data());
}

VSTATUS CertificateChain::decode(std::span<const unsigned char> bytes, CertificateChain &out) {
    ByteReader r(bytes);
    if (!r.expect(kChainTag)) return VERR_ID_BAD_CERT;
    if (r.u16() != kCertificateFormat) return r.ok() ? VERR_ID_VERSION : VERR_ID_BAD_CERT;
    const uint16_t count = r.u16();
    if (!r.ok() || count == 0 || count > kMaxChainLength) return VERR_ID_BAD_CERT;
    CertificateChain chain;
    for (uint16_t i = 0; i < count; ++i) {
        auto part = r.block(kMaxCertificateBytes);
        if (!r.ok()) return VERR_ID_BAD_CERT;
        Certificate c;
        // A foreign format inside the chain reaches the caller as VERR_ID_VERSION.
        if (VSTATUS status = Certificate::decode(part, c); status != VNOERROR) return status;
        chain.certificates.push_back(std::move(c));
    }
    if (!r.atEnd()) return VERR_ID_BAD_CERT;
    out = std::move(chain);
    return VNOERROR;
}

std::string CertificateChain::toText() const {
    const std::vector<unsigned char> bytes = encode();
    std::string text(kCertificateTextPrefix);
    // Counts the closing NUL: 3 bytes need 4 characters, so room is 5 and the text is cut to 4.
    const size_t room = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string encoded(room, '\0');
    sodium_bin2base64(encoded.data(), room, bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(room - 1);  // the encoder's NUL
    return text + encoded;
}

VSTATUS CertificateChain::fromText(std::string_view text, CertificateChain &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    // A line end after the base64 would otherwise fail the decoder, which is given no characters
    // to ignore.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    if (!text.starts_with(kCertificateTextPrefix)) return VERR_ID_BAD_CERT;
    text.remove_prefix(kCertificateTextPrefix.size());
    // The limit is 4 * 8 * 1024 = 32768 characters; the largest chain decode takes, 8 + 8 * (4 +
    // 1024) = 8232 bytes, needs 10976.
    if (text.empty() || text.size() > 4 * kMaxChainLength * kMaxCertificateBytes)
        return VERR_ID_BAD_CERT;
    std::vector<unsigned char> bytes(text.size());
    size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return VERR_ID_BAD_CERT;
    bytes.resize(length);
    return decode(bytes, out);
}

// Every other field must be final before this call, since the signature covers them all.
VSTATUS signCertificate(Certificate &cert, std::span<const unsigned char> issuerSecretKey) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (issuerSecretKey.size() != crypto_sign_SECRETKEYBYTES) return VERR_BAD_PARAM;
    const std::vector<unsigned char> message = cert.toBeSigned();
    if (crypto_sign_detached(cert.signature.data(), nullptr, message.data(), message.size(),
                             issuerSecretKey.data()) != 0)
        return VERR_ID_CRYPTO;
    return VNOERROR;
}

// Also false when libsodium cannot start, so false alone does not prove a bad signature.
bool certificateSignedBy(const Certificate &cert, const SignPublicKey &issuerKey) {
    if (!cryptoReady()) return false;
    const std::vector<unsigned char> message = cert.toBeSigned();
    return crypto_sign_verify_detached(cert.signature.data(), message.data(), message.size(),
                                       issuerKey.data()) == 0;
}

}  // namespace vantra::identity
