/*
 * Derives the page key from the database key, and encrypts or decrypts single pages with it. A
 * page of 4096 bytes splits into 4056 bytes of data, the nonce at 4056 and the tag at 4080;
 * sealPage and openPage must agree on that split and on the associated bytes. No state is kept
 * between calls, as the nonce travels in the page.
 */
#include "dbcrypt/page_cipher.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <string_view>

#include "identity/crypto_ready.h"
#include "vantra/vstatus.h"

namespace vantra::dbcrypt {

namespace {

static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

constexpr std::string_view kPageKeyContext = "vantra database pages 1";

struct Associated {
    unsigned char bytes[5];
    Associated(PagePlace place, uint32_t number) {
        // Written out lowest byte first, so the host's byte order has no effect: database page 258
        // gives 'D', 2, 1, 0, 0.
        bytes[0] = static_cast<unsigned char>(place);
        for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<unsigned char>(number >> (8 * i));
    }
};

}  // namespace

VSTATUS derivePageKey(const identity::SecretBytes &databaseKey, identity::SecretBytes &pageKey) {
    if (!identity::cryptoReady()) return VERR_ID_CRYPTO;
    try {
        identity::SecretBytes derived(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
        // The database key is the hash key and the context text is the message. pageKey is
        // replaced only on success.
        if (crypto_generichash(derived.data(), derived.size(),
                               reinterpret_cast<const unsigned char *>(kPageKeyContext.data()),
                               kPageKeyContext.size(), databaseKey.data(), databaseKey.size()) != 0)
            return VERR_ID_CRYPTO;
        pageKey = std::move(derived);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

void sealPage(const identity::SecretBytes &pageKey, PagePlace place, uint32_t number,
              const unsigned char *in, unsigned char *out, size_t size) {
    // size must be at least kReserveBytes, or this unsigned subtraction wraps.
    const size_t body = size - kReserveBytes;
    unsigned char *nonce = out + body;
    unsigned char *tag = nonce + kNonceBytes;
    // Has to come before the encryption, which reads the nonce from its place in out.
    randombytes_buf(nonce, kNonceBytes);
    const Associated ad(place, number);
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(
        out, tag, nullptr, in, body, ad.bytes, sizeof ad.bytes, nullptr, nonce, pageKey.data());
}

bool openPage(const identity::SecretBytes &pageKey, PagePlace place, uint32_t number,
              unsigned char *page, size_t size) {
    const size_t body = size - kReserveBytes;
    unsigned char nonce[kNonceBytes];
    unsigned char tag[kTagBytes];
    std::memcpy(nonce, page + body, kNonceBytes);
    std::memcpy(tag, page + body + kNonceBytes, kTagBytes);
    const Associated ad(place, number);
    // A false return skips the clearing below; the buffer then holds no usable page.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
            page, nullptr, page, body, tag, ad.bytes, sizeof ad.bytes, nonce, pageKey.data()) != 0)
        return false;
    // SQLite sees zeros where the nonce and tag are kept, as in every page it makes itself, so
    // the checksums of the log frames it writes hold when the log is read again after a crash.
    std::memset(page + body, 0, kReserveBytes);
    return true;
}

}  // namespace vantra::dbcrypt
