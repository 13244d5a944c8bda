// Memory for secret material (private keys, password digests, derived and document keys): taken
// from libsodium's guarded allocator, which locks it against swapping where the system allows,
// and wiped when released. Never copied implicitly.
#pragma once

#include <cstddef>
#include <span>

namespace vantra::identity {

class SecretBytes {
  public:
    SecretBytes() = default;
    // `size` zeroed bytes; throws std::bad_alloc when the memory cannot be had.
    explicit SecretBytes(size_t size);
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    // A copy in fresh secret memory of `bytes`.
    static SecretBytes copyOf(std::span<const unsigned char> bytes);

    unsigned char *data() { return data_; }
    const unsigned char *data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const unsigned char> bytes() const { return {data_, size_}; }

  private:
    void release();
    unsigned char *data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vantra::identity
