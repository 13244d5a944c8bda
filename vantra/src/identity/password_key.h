// From a password to the key that encrypts an ID file's private part. The password is first
// reduced to a 32-byte digest (the platform's password structure holds only this digest); the
// file key is Argon2id of the digest with the file's salt and limits.
#pragma once

#include <cstdint>
#include <span>

#include "identity/secret_bytes.h"
#include "vantra/vtypes.h"

namespace vantra::identity {

inline constexpr size_t kPasswordDigestBytes = 32;
inline constexpr size_t kSaltBytes = 16;
inline constexpr size_t kFileKeyBytes = 32;
// Longest password accepted, in bytes.
inline constexpr size_t kMaxPasswordBytes = 1024;

// Argon2id cost. New files use interactive(); a file's own limits are read back from it and must
// be acceptable().
struct KdfLimits {
    uint64_t operations = 0;
    uint64_t memory = 0;  // bytes

    static KdfLimits interactive();
    // The lowest cost Argon2id allows: for tests of the file format only.
    static KdfLimits lowest();
    bool acceptable() const;
};

// The digest of a password of `length` bytes (may be 0).
SecretBytes passwordDigest(const char *password, size_t length);

// Argon2id(digest, salt, limits) into `key` (kFileKeyBytes). VERR_ID_CRYPTO or VERR_MEMORY when
// it cannot be computed.
VSTATUS deriveFileKey(const SecretBytes &digest, std::span<const unsigned char> salt,
                      const KdfLimits &limits, SecretBytes &key);

}  // namespace vantra::identity
