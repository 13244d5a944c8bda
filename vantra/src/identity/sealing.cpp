/*
 * Encrypts data under a symmetric document key and boxes that key for a set of recipients, using
 * libsodium. sealWithKey writes a header with one slot per recipient and binds it to the encrypted
 * data as additional data. On the way back, readLayout finds the reader's slot, openSealedKey
 * opens the box in it, and openSealed decrypts the data against the same header. The public calls
 * build their results in local variables and hand them over only on success, so a failure leaves
 * the caller's output as it was.
 */
#include "identity/sealing.h"

#include <sodium.h>

#include <algorithm>
#include <new>

#include "identity/byte_io.h"
#include "identity/crypto_ready.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

// Ties the constant in the header to the cipher's key length, so a mismatch stops the build
// instead of letting libsodium read past a key.
static_assert(kDocumentKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

constexpr std::string_view kSealedTag = "VSLD";
constexpr uint16_t kSealedFormat = 1;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// The sealed box adds 48 bytes, a 32-byte one-time public key and a 16-byte tag, so a 32-byte
// document key takes 80.
constexpr size_t kBoxBytes = crypto_box_SEALBYTES + kDocumentKeyBytes;

// Where one recipient's box lies in sealed data, and where the encrypted data starts.
struct SealedLayout {
    // The three spans point into the caller's sealed buffer and are good only as long as it lives.
    std::span<const unsigned char> header;  // everything before the encrypted data
    std::span<const unsigned char> box;     // this ID's box; empty when not a recipient
    std::span<const unsigned char> data;
};

// Checks the shape only. A header that was altered but still parses passes here and is caught when
// the data is decrypted.
VSTATUS readLayout(std::span<const unsigned char> sealed, const BoxPublicKey &own,
                   SealedLayout &out) {
    ByteReader r(sealed);
    if (!r.expect(kSealedTag) || r.u16() != kSealedFormat) return VERR_ID_DECRYPT;
    const uint16_t count = r.u16();
    if (!r.ok() || count == 0 || count > kMaxRecipients) return VERR_ID_DECRYPT;
    for (uint16_t i = 0; i < count; ++i) {
        // A slot takes 32 + 80 = 112 bytes. With two recipients the header is 4 + 2 + 2 + 2 x 112
        // = 232 bytes long, and the encrypted data starts at offset 232.
        auto key = r.bytes(own.size());
        auto box = r.bytes(kBoxBytes);
        if (!r.ok()) return VERR_ID_DECRYPT;
        // The loop goes on after a match, because the reader has to pass the remaining slots to
        // reach the end of the header. Were a key listed twice, the last box would count;
        // sealWithKey writes a key once.
        if (std::equal(key.begin(), key.end(), own.begin())) out.box = box;
    }
    out.header = sealed.first(r.position());
    out.data = sealed.subspan(r.position());
    return VNOERROR;
}

}  // namespace

VSTATUS newDocumentKey(SecretBytes &key) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    try {
        SecretBytes fresh(kDocumentKeyBytes);
        crypto_aead_xchacha20poly1305_ietf_keygen(fresh.data());
        key = std::move(fresh);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS encryptWithKey(const SecretBytes &key, std::span<const unsigned char> plain,
                       std::span<const unsigned char> associated, std::vector<unsigned char> &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (key.size() != kDocumentKeyBytes) return VERR_BAD_PARAM;
    try {
        // The result is nonce, ciphertext and tag in one buffer: 100 plain bytes give 24 + 100 +
        // 16 = 140.
        std::vector<unsigned char> sealed(kNonceBytes + plain.size() +
                                          crypto_aead_xchacha20poly1305_ietf_ABYTES);
        // A nonce must not repeat under one key. At 24 bytes it can be drawn at random with no
        // counter to keep, which matters when a caller uses its key again through sealWithKey.
        randombytes_buf(sealed.data(), kNonceBytes);
        unsigned long long length = 0;
        if (crypto_aead_xchacha20poly1305_ietf_encrypt(
                sealed.data() + kNonceBytes, &length, plain.data(), plain.size(), associated.data(),
                associated.size(), nullptr, sealed.data(), key.data()) != 0)
            return VERR_ID_CRYPTO;
        out = std::move(sealed);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS decryptWithKey(const SecretBytes &key, std::span<const unsigned char> sealed,
                       std::span<const unsigned char> associated, std::vector<unsigned char> &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (key.size() != kDocumentKeyBytes) return VERR_BAD_PARAM;
    // Anything under 24 + 16 = 40 bytes cannot hold a nonce and a tag, and the subtraction below
    // would wrap round to a huge size. Exactly 40 bytes is valid and stands for empty data.
    if (sealed.size() < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return VERR_ID_DECRYPT;
    try {
        std::vector<unsigned char> plain(sealed.size() - kNonceBytes -
                                         crypto_aead_xchacha20poly1305_ietf_ABYTES);
        unsigned long long length = 0;
        // The tag covers the ciphertext and the associated data. When it does not match, the
        // function returns before out is touched, so unverified bytes never reach the caller.
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                plain.data(), &length, nullptr, sealed.data() + kNonceBytes,
                sealed.size() - kNonceBytes, associated.data(), associated.size(), sealed.data(),
                key.data()) != 0)
            return VERR_ID_DECRYPT;
        plain.resize(length);
        out = std::move(plain);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS sealForRecipients(std::span<const unsigned char> plain,
                          std::span<const BoxPublicKey> recipients,
                          std::vector<unsigned char> &out) {
    SecretBytes key;
    // The key is not handed back to the caller, so afterwards it can be had only by opening a
    // recipient's box.
    if (VSTATUS status = newDocumentKey(key); status != VNOERROR) return status;
    return sealWithKey(key, plain, recipients, out);
}

VSTATUS sealWithKey(const SecretBytes &key, std::span<const unsigned char> plain,
                    std::span<const BoxPublicKey> recipients, std::vector<unsigned char> &out) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    if (key.size() != kDocumentKeyBytes) return VERR_BAD_PARAM;
    try {
        // Keeps the first occurrence and the order: Ann, Bob, Ann becomes Ann, Bob. The limit
        // applies to distinct keys, so a longer list passes when its duplicates bring it down to
        // kMaxRecipients. It also makes the count fit its u16 field.
        std::vector<BoxPublicKey> unique;
        for (const BoxPublicKey &r : recipients)
            if (std::find(unique.begin(), unique.end(), r) == unique.end()) unique.push_back(r);
        if (unique.empty() || unique.size() > kMaxRecipients) return VERR_BAD_PARAM;
        ByteWriter w;
        w.text(kSealedTag);
        w.u16(kSealedFormat);
        w.u16(static_cast<uint16_t>(unique.size()));
        for (const BoxPublicKey &recipient : unique) {
            unsigned char box[kBoxBytes];
            if (crypto_box_seal(box, key.data(), key.size(), recipient.data()) != 0)
                return VERR_ID_CRYPTO;
            // The public key stands in clear before its box, so a reader finds its slot by
            // comparing keys instead of trying to open the boxes one by one.
            w.bytes(recipient);
            w.bytes(box);
        }
        std::vector<unsigned char> data;
        // At this point w holds exactly the header. It has to be bound before the data is
        // appended, because readLayout returns these same bytes for decryption.
        if (VSTATUS status = encryptWithKey(key, plain, w.data(), data); status != VNOERROR)
            return status;
        w.bytes(data);
        out = std::move(w.data());
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

// Needs no key, and nothing is verified: the list is what the data claims until openSealed
// succeeds on it.
VSTATUS sealedRecipients(std::span<const unsigned char> sealed, std::vector<BoxPublicKey> &out) {
    ByteReader r(sealed);
    if (!r.expect(kSealedTag) || r.u16() != kSealedFormat) return VERR_ID_DECRYPT;
    const uint16_t count = r.u16();
    if (!r.ok() || count == 0 || count > kMaxRecipients) return VERR_ID_DECRYPT;
    try {
        std::vector<BoxPublicKey> keys;
        for (uint16_t i = 0; i < count; ++i) {
            auto key = r.bytes(BoxPublicKey{}.size());
            // Read only to step over the box to the next slot.
            r.bytes(kBoxBytes);
            if (!r.ok()) return VERR_ID_DECRYPT;
            BoxPublicKey k;
            std::copy(key.begin(), key.end(), k.begin());
            keys.push_back(k);
        }
        out = std::move(keys);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS openSealedKey(std::span<const unsigned char> sealed, const OpenedId &id, SecretBytes &key) {
    if (!cryptoReady()) return VERR_ID_CRYPTO;
    // libsodium reads a fixed number of secret key bytes and is not told the buffer's length, so a
    // shorter secret has to be turned away here.
    if (id.secrets.boxSecret.size() != crypto_box_SECRETKEYBYTES) return VERR_BAD_PARAM;
    const BoxPublicKey &own = id.certificate().boxKey;
    SealedLayout layout;
    if (VSTATUS status = readLayout(sealed, own, layout); status != VNOERROR) return status;
    // A box that was found has kBoxBytes bytes, so an empty one means that no slot carries this
    // ID's key.
    if (layout.box.empty()) return VERR_ID_NOT_RECIPIENT;
    try {
        SecretBytes opened(kDocumentKeyBytes);
        // Opening takes the public key as well as the secret one, because the box's nonce is
        // derived from it. A box made for somebody else fails here.
        if (crypto_box_seal_open(opened.data(), layout.box.data(), layout.box.size(), own.data(),
                                 id.secrets.boxSecret.data()) != 0)
            return VERR_ID_DECRYPT;
        key = std::move(opened);
        return VNOERROR;
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
}

VSTATUS openSealed(std::span<const unsigned char> sealed, const OpenedId &id,
                   std::vector<unsigned char> &plain) {
    SecretBytes key;
    if (VSTATUS status = openSealedKey(sealed, id, key); status != VNOERROR) return status;
    SealedLayout layout;
    // Parsed a second time because openSealedKey returns only the key, while the header and data
    // spans are needed here.
    if (VSTATUS status = readLayout(sealed, id.certificate().boxKey, layout); status != VNOERROR)
        return status;
    // With the header as associated data, a change to another recipient's slot also makes
    // decryption fail, even though this reader's own box still opens.
    return decryptWithKey(key, layout.data, layout.header, plain);
}

}  // namespace vantra::identity
