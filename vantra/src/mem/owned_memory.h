// A memory handle owned by the code that allocated it until it is handed on: freed when the owner
// goes (a failure or running out of memory part-way), unless released first. Whatever allocates a
// handle and then does more work that can fail holds it in one of these.
#pragma once

#include "vantra/vmem.h"

namespace vantra::mem {

class OwnedMemory {
  public:
    OwnedMemory() = default;
    ~OwnedMemory() {
        if (handle_ != VNULLHANDLE) OSMemFree(handle_);
    }
    OwnedMemory(const OwnedMemory &) = delete;
    OwnedMemory &operator=(const OwnedMemory &) = delete;

    // Where an allocating call puts the new handle.
    VHANDLE *out() { return &handle_; }
    VHANDLE get() const { return handle_; }
    // Hands the handle on; the owner no longer frees it.
    VHANDLE release() {
        const VHANDLE handle = handle_;
        handle_ = VNULLHANDLE;
        return handle;
    }

  private:
    VHANDLE handle_ = VNULLHANDLE;
};

}  // namespace vantra::mem
