// Holds one lock on a memory block for a scope, so that every path unlocks it.
#pragma once

#include <cstdint>

#include "vantra/vmem.h"

namespace vantra {

class LockedBlock {
  public:
    explicit LockedBlock(VHANDLE handle)
        : handle_(handle), data_(static_cast<unsigned char *>(OSLockObject(handle))) {}
    ~LockedBlock() { release(); }
    LockedBlock(const LockedBlock &) = delete;
    LockedBlock &operator=(const LockedBlock &) = delete;

    explicit operator bool() const { return data_ != nullptr; }
    unsigned char *data() const { return data_; }
    uint32_t size() const { return OSMemGetSize(handle_); }

    // Reallocates the block (which may move it) and locks it again at its new address.
    VSTATUS resize(uint32_t size) {
        release();
        VSTATUS status = OSMemRealloc(handle_, size);
        data_ = static_cast<unsigned char *>(OSLockObject(handle_));
        return status;
    }

  private:
    void release() {
        if (data_ != nullptr) OSUnlockObject(handle_);
        data_ = nullptr;
    }

    VHANDLE handle_;
    unsigned char *data_;
};

}  // namespace vantra
