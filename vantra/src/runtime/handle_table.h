// Objects of one family named by 16-bit handles of their own (compute contexts, compound texts).
// Handles go round the 16-bit range, so an ended handle is not reused soon; an object stays alive
// while a caller holds it, even when another thread ends its handle meanwhile.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "vantra/vstatus.h"
#include "vantra/vtypes.h"

namespace vantra {

template <class T>
class HandleTable {
  public:
    // VERR_HANDLES_FULL when every handle is taken.
    VSTATUS add(std::shared_ptr<T> object, VHANDLE &handle) {
        std::lock_guard lock(mutex_);
        for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
            const VHANDLE h = next_;
            next_ = static_cast<VHANDLE>(next_ == 0xFFFF ? 1 : next_ + 1);
            if (objects_.count(h) == 0) {
                objects_.emplace(h, std::move(object));
                handle = h;
                return VNOERROR;
            }
        }
        return VERR_HANDLES_FULL;
    }

    std::shared_ptr<T> find(VHANDLE handle) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second;
    }

    // Ends the handle and gives its object (null for an unknown handle), which the caller lets go
    // of outside the table's lock.
    std::shared_ptr<T> take(VHANDLE handle) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<VHANDLE, std::shared_ptr<T>> objects_;
    VHANDLE next_ = 1;
};

}  // namespace vantra
