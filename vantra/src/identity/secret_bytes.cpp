/*
 * Owns at most one libsodium allocation per object: the sizing constructor obtains it, moves hand
 * it on, and release() ends it. A null data_ and a zero size_ go together as the empty state,
 * which a moved-from object also returns to.
 */
#include "identity/secret_bytes.h"

#include <sodium.h>

#include <cstring>
#include <new>
#include <utility>

#include "identity/crypto_ready.h"

namespace vantra::identity {

SecretBytes::SecretBytes(size_t size) {
    if (size == 0) return;
    if (!cryptoReady()) throw std::bad_alloc();
    data_ = static_cast<unsigned char *>(sodium_malloc(size));
    if (data_ == nullptr) throw std::bad_alloc();
    size_ = size;
    // sodium_malloc does not hand out zeroed memory, so the promised zeros are written here.
    sodium_memzero(data_, size_);
}

SecretBytes::~SecretBytes() {
    release();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept {
    // On self-assignment release() would free the very block about to be taken over.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

SecretBytes SecretBytes::copyOf(std::span<const unsigned char> bytes) {
    SecretBytes copy(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.data(), bytes.data(), bytes.size());
    return copy;
}

void SecretBytes::release() {
    if (data_ != nullptr) sodium_free(data_);  // wipes before it unmaps
    data_ = nullptr;
    size_ = 0;
}

}  // namespace vantra::identity
