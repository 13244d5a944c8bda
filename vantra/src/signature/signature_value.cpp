/*
 * Turns a note signature into the value of its item and back, the writer and the reader stepping
 * through the same fields in the same order, so a change to one needs the same change in the
 * other.
 */
#include "signature/signature_value.h"

#include "identity/byte_io.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::signature {

namespace {

// A chain holds at most eight certificates of a few hundred bytes each.
constexpr std::size_t kMaxChainBytes = 32 * 1024;

}  // namespace

std::vector<unsigned char> encodeSignatureValue(const SignatureValue &value) {
    identity::ByteWriter out;
    out.u16(VTYPE_SIGNATURE);
    out.u16(kSignatureFormat);
    out.time(value.signedAt);
    out.block(value.chain.encode());
    out.bytes(value.signature);
    return std::move(out.data());
}

VSTATUS decodeSignatureValue(std::span<const unsigned char> bytes, SignatureValue &out) {
    identity::ByteReader in(bytes);
    if (in.u16() != VTYPE_SIGNATURE || !in.ok()) return VERR_SIG_DAMAGED;
    const uint16_t format = in.u16();
    if (!in.ok()) return VERR_SIG_DAMAGED;
    if (format != kSignatureFormat) return VERR_SIG_VERSION;
    // `out` is filled while later checks can still fail, so it is usable only after VNOERROR.
    out.signedAt = in.time();
    const std::span<const unsigned char> chain = in.block(kMaxChainBytes);
    const std::span<const unsigned char> signature = in.bytes(out.signature.size());
    // Tested before the chain is decoded and the signature copied, so neither works on a short
    // read.
    if (!in.atEnd()) return VERR_SIG_DAMAGED;
    if (identity::CertificateChain::decode(chain, out.chain) != VNOERROR || out.chain.empty())
        return VERR_SIG_DAMAGED;
    std::copy(signature.begin(), signature.end(), out.signature.begin());
    return VNOERROR;
}

}  // namespace vantra::signature
