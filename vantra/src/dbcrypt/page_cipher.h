// Encryption of one database page. Every page of an encrypted database, in the file and in its
// write-ahead log, is XChaCha20-Poly1305 with a fresh random nonce per write; the page's last
// kReserveBytes (which SQLite leaves alone once told to reserve them) hold the nonce and the tag.
// The additional data binds a page to its place: the kind of file and the page or frame number,
// so a page moved elsewhere in the file does not open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "identity/secret_bytes.h"
#include "vantra/vtypes.h"

namespace vantra::dbcrypt {

inline constexpr size_t kNonceBytes = 24;
inline constexpr size_t kTagBytes = 16;
inline constexpr size_t kReserveBytes = kNonceBytes + kTagBytes;

enum class PagePlace : unsigned char { Database = 'D', Log = 'W' };

// The key pages are encrypted with, derived from the database key (so the database key itself
// never encrypts data directly and can seal other things later without reuse).
VSTATUS derivePageKey(const identity::SecretBytes &databaseKey, identity::SecretBytes &pageKey);

// Encrypts the page `in` (size bytes; its last kReserveBytes are not read) into `out`.
void sealPage(const identity::SecretBytes &pageKey, PagePlace place, uint32_t number,
              const unsigned char *in, unsigned char *out, size_t size);

// Decrypts a page in place and clears its last kReserveBytes. False when it does not open
// (changed, moved or another key).
bool openPage(const identity::SecretBytes &pageKey, PagePlace place, uint32_t number,
              unsigned char *page, size_t size);

}  // namespace vantra::dbcrypt
