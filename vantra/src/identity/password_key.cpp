#include "identity/password_key.h"

#include <sodium.h>

#include <new>

#include "identity/crypto_ready.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// Keys the digest, so a password digest here never equals a plain hash of the password made
// for any other purpose.
constexpr unsigned char kDigestKey[] = "vantra ID password digest 1";

// Files asking for more than this are refused rather than exhausting the machine.
constexpr uint64_t kMaxOperations = 16;
constexpr uint64_t kMaxMemory = 1024ull * 1024 * 1024;

}  // namespace

KdfLimits KdfLimits::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

KdfLimits KdfLimits::lowest() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

bool KdfLimits::acceptable() const {
    return operations >= crypto_pwhash_OPSLIMIT_MIN && operations <= kMaxOperations &&
           memory >= crypto_pwhash_MEMLIMIT_MIN && memory <= kMaxMemory;
}

SecretBytes passwordDigest(const char *password, size_t length) {
    SecretBytes digest(kPasswordDigestBytes);
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char *>(length ? password : ""), length,
                       kDigestKey, sizeof kDigestKey - 1);
    return digest;
}

VSTATUS deriveFileKey(const SecretBytes &digest, std::span<const unsigned char> salt,
                      const KdfLimits &limits, SecretBytes &key) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (salt.size() != crypto_pwhash_SALTBYTES || !limits.acceptable()) return VERR_ID_BAD_FILE;
    try {
        SecretBytes derived(kFileKeyBytes);
        if (crypto_pwhash(derived.data(), derived.size(),
                          reinterpret_cast<const char *>(digest.data()), digest.size(), salt.data(),
                          limits.operations, static_cast<size_t>(limits.memory),
                          crypto_pwhash_ALG_ARGON2ID13) != 0)
            return VERR_MEMORY;  // Argon2id fails only when its memory cannot be had
        key = std::move(derived);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

}  // namespace vantra::identity
