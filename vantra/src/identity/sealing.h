// Encryption. A document key is a random 32-byte XChaCha20-Poly1305 key; data encrypted with it
// is the 24-byte random nonce followed by the ciphertext and its 16-byte tag.
//
// Sealed data for a set of recipients (little-endian):
//   "VSLD", u16 format 1, u16 recipient count n (1-1024),
//   n x (32-byte X25519 public key, 80-byte sealed box holding the document key),
//   then the data encrypted with the document key, the bytes before it as additional data.
// Each recipient opens its box with its X25519 key pair and decrypts the data with the key.
#pragma once

#include <span>
#include <vector>

#include "identity/certificate.h"
#include "identity/id_file.h"
#include "identity/secret_bytes.h"

namespace vantra::identity {

inline constexpr size_t kDocumentKeyBytes = 32;
inline constexpr size_t kMaxRecipients = 1024;

// A fresh random document key.
VSTATUS newDocumentKey(SecretBytes &key);

// Encrypts `plain` with `key`; `associated` (may be empty) is bound to the result and must be
// given again to decrypt.
VSTATUS encryptWithKey(const SecretBytes &key, std::span<const unsigned char> plain,
                       std::span<const unsigned char> associated, std::vector<unsigned char> &out);

// VERR_ID_DECRYPT when the data was changed, the key is another or `associated` differs.
VSTATUS decryptWithKey(const SecretBytes &key, std::span<const unsigned char> sealed,
                       std::span<const unsigned char> associated, std::vector<unsigned char> &out);

// Seals `plain` for every recipient (duplicates counted once). VERR_BAD_PARAM for no recipient
// or more than kMaxRecipients.
VSTATUS sealForRecipients(std::span<const unsigned char> plain,
                          std::span<const BoxPublicKey> recipients,
                          std::vector<unsigned char> &out);

// As sealForRecipients, with a document key the caller keeps (to seal changed data again for the
// same recipients).
VSTATUS sealWithKey(const SecretBytes &key, std::span<const unsigned char> plain,
                    std::span<const BoxPublicKey> recipients, std::vector<unsigned char> &out);

// The recipients' public keys of sealed data, in their order. VERR_ID_DECRYPT when the data is
// not sealed data.
VSTATUS sealedRecipients(std::span<const unsigned char> sealed, std::vector<BoxPublicKey> &out);

// The document key of sealed data, opened with the ID's encryption key pair.
// VERR_ID_NOT_RECIPIENT when the data was not sealed for the ID, VERR_ID_DECRYPT when its box
// does not open or the data is not sealed data.
VSTATUS openSealedKey(std::span<const unsigned char> sealed, const OpenedId &id, SecretBytes &key);

// The plain data of sealed data (statuses as openSealedKey, VERR_ID_DECRYPT for changed data).
VSTATUS openSealed(std::span<const unsigned char> sealed, const OpenedId &id,
                   std::vector<unsigned char> &plain);

}  // namespace vantra::identity
