/*
 * Writes and reads ID files: a readable public part with the certificate chain, followed by the
 * holder's two secret keys sealed under a key derived from the password digest. Both decoding
 * routes first split the bytes with readParts; decodeIdPublic stops there and needs no digest,
 * while decodeIdFile goes on to derive the key from the stored salt and limits, unseal, and
 * compare the keys with the holder's certificate. The public part goes into the seal as additional
 * data, so a change to it makes unsealing fail. The decoders set their output only on success.
 */
#include "identity/id_file.h"

#include <sodium.h>

#include <algorithm>
#include <new>

#include "identity/byte_io.h"
#include "identity/crypto_ready.h"
#include "identity/id_files_io.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// These constants size buffers that libsodium takes without a length, so a mismatch must stop the
// build.
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kFileKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

constexpr std::string_view kFileTag = "VANTRAID";
constexpr uint16_t kPrivateFormat = 1;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// 2 bytes of format, 64 of signing key and 32 of encryption key make 98; the 16-byte tag brings
// the sealed part to 114.
constexpr size_t kPrivateBytes = 2 + crypto_sign_SECRETKEYBYTES + crypto_box_SECRETKEYBYTES;
constexpr size_t kSealedBytes = kPrivateBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The parts of a file as read, pointing into its bytes.
struct FileParts {
    IdPublic pub;
    // The spans here are valid only while the caller's buffer lives; pub owns its chain and can be
    // moved out.
    std::span<const unsigned char> salt;
    KdfLimits limits;
    std::span<const unsigned char> nonce;
    std::span<const unsigned char> additional;  // every byte before the sealed part
    std::span<const unsigned char> sealed;
};

VSTATUS readParts(std::span<const unsigned char> bytes, FileParts &out) {
    ByteReader r(bytes);
    if (!r.expect(kFileTag)) return VERR_ID_BAD_FILE;
    const uint16_t format = r.u16();
    if (!r.ok()) return VERR_ID_BAD_FILE;
    if (format != kIdFileFormat) return VERR_ID_VERSION;
    out.pub.format = format;
    out.pub.kind = r.u16();
    out.pub.flags = r.u32();
    auto chainBytes = r.block(kMaxIdFileBytes);
    out.salt = r.bytes(kSaltBytes);
    out.limits.operations = r.u32();
    out.limits.memory = r.u64();
    out.nonce = r.bytes(kNonceBytes);
    // The sealed bytes start after their own 4-byte length. That length belongs to the additional
    // data, since encodeIdFile writes it before measuring additionalBytes.
    const size_t sealedAt = r.position() + 4;
    out.sealed = r.block(kSealedBytes);
    if (!r.atEnd() || out.sealed.size() != kSealedBytes) return VERR_ID_BAD_FILE;
    out.additional = bytes.first(sealedAt);
    // Even a chain of another format counts as a bad file here; VERR_ID_VERSION is kept for the
    // file's own format.
    if (CertificateChain::decode(chainBytes, out.pub.chain) != VNOERROR) return VERR_ID_BAD_FILE;
    // The kind is stored twice, in the file header and in the holder's certificate, and must
    // agree.
    if (out.pub.chain.holder().kind != out.pub.kind) return VERR_ID_BAD_FILE;
    return VNOERROR;
}

// True when the secret keys belong to the certificate's public keys.
bool keysMatch(const IdSecrets &secrets, const Certificate &cert) {
    unsigned char signPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char boxPublic[crypto_box_PUBLICKEYBYTES];
    if (crypto_sign_ed25519_sk_to_pk(signPublic, secrets.signSecret.data()) != 0 ||
        crypto_scalarmult_base(boxPublic, secrets.boxSecret.data()) != 0)
        return false;
    return sodium_memcmp(signPublic, cert.signKey.data(), sizeof signPublic) == 0 &&
           sodium_memcmp(boxPublic, cert.boxKey.data(), sizeof boxPublic) == 0;
}

}  // namespace

// Sign the certificate after this call, because its signature covers the public keys written here.
// The old secrets stay until both pairs are made.
VSTATUS generateKeys(IdSecrets &secrets, Certificate &cert) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    try {
        IdSecrets fresh{SecretBytes(crypto_sign_SECRETKEYBYTES),
                        SecretBytes(crypto_box_SECRETKEYBYTES)};
        if (crypto_sign_keypair(cert.signKey.data(), fresh.signSecret.data()) != 0 ||
            crypto_box_keypair(cert.boxKey.data(), fresh.boxSecret.data()) != 0)
            return VERR_ID_CRYPTO;
        secrets = std::move(fresh);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

// pub.kind must equal the holder's kind and the secrets must fit the holder's certificate; this is
// not compared here, but readParts and keysMatch refuse such a file when it is opened.
VSTATUS encodeIdFile(const IdPublic &pub, const IdSecrets &secrets, const SecretBytes &digest,
                     const KdfLimits &limits, std::vector<unsigned char> &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (pub.chain.empty() || secrets.signSecret.size() != crypto_sign_SECRETKEYBYTES ||
        secrets.boxSecret.size() != crypto_box_SECRETKEYBYTES)
        return VERR_BAD_PARAM;
    try {
        unsigned char salt[kSaltBytes];
        unsigned char nonce[kNonceBytes];
        // Drawn anew on each call, so writing the same ID twice under one digest gives another
        // file key and nonce.
        randombytes_buf(salt, sizeof salt);
        randombytes_buf(nonce, sizeof nonce);
        SecretBytes key;
        if (VSTATUS status = deriveFileKey(digest, salt, limits, key); status != VNOERROR)
            return status;

        ByteWriter w;
        w.text(kFileTag);
        w.u16(kIdFileFormat);
        w.u16(pub.kind);
        w.u32(pub.flags);
        w.block(pub.chain.encode());
        w.bytes(salt);
        w.u32(static_cast<uint32_t>(limits.operations));
        w.u64(limits.memory);
        w.bytes(nonce);
        w.u32(static_cast<uint32_t>(kSealedBytes));
        const size_t additionalBytes = w.size();

        SecretBytes plain(kPrivateBytes);
        // Low byte first, so format 1 is 01 00, as decodeIdFile puts it together again.
        plain.data()[0] = static_cast<unsigned char>(kPrivateFormat);
        plain.data()[1] = static_cast<unsigned char>(kPrivateFormat >> 8);
        std::copy_n(secrets.signSecret.data(), crypto_sign_SECRETKEYBYTES, plain.data() + 2);
        std::copy_n(secrets.boxSecret.data(), crypto_box_SECRETKEYBYTES,
                    plain.data() + 2 + crypto_sign_SECRETKEYBYTES);

        std::vector<unsigned char> &bytes = w.data();
        // Resized before the pointers below are taken, as growing may move the bytes. The
        // encryption reads the additional data at the front and writes behind it.
        bytes.resize(additionalBytes + kSealedBytes);
        unsigned long long sealedLength = 0;
        if (crypto_aead_xchacha20poly1305_ietf_encrypt(
                bytes.data() + additionalBytes, &sealedLength, plain.data(), plain.size(),
                bytes.data(), additionalBytes, nullptr, nonce, key.data()) != 0 ||
            sealedLength != kSealedBytes)
            return VERR_ID_CRYPTO;
        out = std::move(bytes);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS decodeIdPublic(std::span<const unsigned char> bytes, IdPublic &out) {
    FileParts parts;
    if (VSTATUS status = readParts(bytes, parts); status != VNOERROR) return status;
    out = std::move(parts.pub);
    return VNOERROR;
}

VSTATUS decodeIdFile(std::span<const unsigned char> bytes, const SecretBytes &digest,
                     OpenedId &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    FileParts parts;
    if (VSTATUS status = readParts(bytes, parts); status != VNOERROR) return status;
    try {
        SecretBytes key;
        if (VSTATUS status = deriveFileKey(digest, parts.salt, parts.limits, key);
            status != VNOERROR)
            return status;
        SecretBytes plain(kPrivateBytes);
        unsigned long long plainLength = 0;
        // A wrong password and a changed byte, sealed or additional, both fail here and cannot be
        // told apart, hence one status.
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                plain.data(), &plainLength, nullptr, parts.sealed.data(), parts.sealed.size(),
                parts.additional.data(), parts.additional.size(), parts.nonce.data(),
                key.data()) != 0)
            return VERR_ID_BAD_PASSWORD;
        const unsigned format = plain.data()[0] | (plain.data()[1] << 8);
        if (plainLength != kPrivateBytes || format != kPrivateFormat) return VERR_ID_BAD_FILE;
        IdSecrets secrets{SecretBytes::copyOf({plain.data() + 2, crypto_sign_SECRETKEYBYTES}),
                          SecretBytes::copyOf({plain.data() + 2 + crypto_sign_SECRETKEYBYTES,
                                               crypto_box_SECRETKEYBYTES})};
        // Unsealing shows that the parts were written together; this shows that the secret keys
        // are the ones the certificate speaks for.
        if (!keysMatch(secrets, parts.pub.chain.holder())) return VERR_ID_BAD_FILE;
        out.pub = std::move(parts.pub);
        out.secrets = std::move(secrets);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS readIdPublic(const std::string &path, IdPublic &out) {
    std::vector<unsigned char> bytes;
    if (VSTATUS status = readSmallFile(path, kMaxIdFileBytes, VERR_ID_BAD_FILE, bytes);
        status != VNOERROR)
        return status;
    return decodeIdPublic(bytes, out);
}

VSTATUS openIdFile(const std::string &path, const SecretBytes &digest, OpenedId &out) {
    std::vector<unsigned char> bytes;
    if (VSTATUS status = readSmallFile(path, kMaxIdFileBytes, VERR_ID_BAD_FILE, bytes);
        status != VNOERROR)
        return status;
    // The spans used while decoding point into bytes, which lives until this call returns.
    return decodeIdFile(bytes, digest, out);
}

}  // namespace vantra::identity
