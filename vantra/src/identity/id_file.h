// ID files. An ID file holds its holder's certificate chain in the clear (name, kind and public
// keys can be read without the password) and the private keys encrypted under the password.
//
// Layout (little-endian; docs/platform.md "Identities and keys"):
//   "VANTRAID", u16 format 1, u16 kind, u32 flags (VREG_IDFLAG_ bits),
//   u32 length + certificate chain (binary form, see certificate.h),
//   16-byte salt, u32 Argon2id operations, u64 Argon2id memory in bytes,
//   24-byte nonce, u32 length + sealed private part.
// The private part is XChaCha20-Poly1305 under Argon2id(password digest, salt); its additional
// data is every byte before it, so a changed name, certificate or cost makes the file fail to
// open. Opened, it is: u16 format 1, the 64-byte Ed25519 secret key, the 32-byte X25519 secret
// key; both must belong to the public keys of the holder's certificate.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "identity/certificate.h"
#include "identity/password_key.h"
#include "identity/secret_bytes.h"

namespace vantra::identity {

inline constexpr uint16_t kIdFileFormat = 1;
inline constexpr size_t kMaxIdFileBytes = 64 * 1024;

// What anyone may read from an ID file.
struct IdPublic {
    uint16_t format = kIdFileFormat;
    uint16_t kind = 0;
    uint32_t flags = 0;
    CertificateChain chain;

    const std::string &name() const { return chain.holder().subject; }
};

// The private keys, in secret memory.
struct IdSecrets {
    SecretBytes signSecret;  // Ed25519, 64 bytes
    SecretBytes boxSecret;   // X25519, 32 bytes
};

// An ID opened with its password.
struct OpenedId {
    IdPublic pub;
    IdSecrets secrets;

    const std::string &name() const { return pub.name(); }
    const Certificate &certificate() const { return pub.chain.holder(); }
};

// Makes fresh key pairs: the secrets, and the public keys into `cert`.
VSTATUS generateKeys(IdSecrets &secrets, Certificate &cert);

// The file's bytes for `pub` and `secrets` under the password digest.
VSTATUS encodeIdFile(const IdPublic &pub, const IdSecrets &secrets, const SecretBytes &digest,
                     const KdfLimits &limits, std::vector<unsigned char> &out);

// Reads the public part. VERR_ID_BAD_FILE for anything that is not a well-formed ID file,
// VERR_ID_VERSION for another format.
VSTATUS decodeIdPublic(std::span<const unsigned char> bytes, IdPublic &out);

// Opens the private part. VERR_ID_BAD_PASSWORD when the password does not open it (a changed
// file gives the same answer: the two cannot be told apart), VERR_ID_BAD_FILE when the keys do
// not belong to the certificate.
VSTATUS decodeIdFile(std::span<const unsigned char> bytes, const SecretBytes &digest,
                     OpenedId &out);

// The same from a file (path already resolved); VERR_NOEXIST / VERR_IO from reading.
VSTATUS readIdPublic(const std::string &path, IdPublic &out);
VSTATUS openIdFile(const std::string &path, const SecretBytes &digest, OpenedId &out);

}  // namespace vantra::identity
