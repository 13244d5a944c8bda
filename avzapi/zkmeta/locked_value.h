// A design note's item value held locked while it is read, and unlocked on every path.
#pragma once

#include <cstdint>
#include <cstring>

#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "vantra/vstatus.h"

// A locked item value (after its type word).
class LockedValue {
  public:
    LockedValue() = default;
    LockedValue(const LockedValue &) = delete;
    LockedValue &operator=(const LockedValue &) = delete;
    ~LockedValue() {
        if (pool_ != VNULLHANDLE) OSUnlockObject(pool_);
    }
    // False when the item is absent, of another type, or cannot be read (then failure() tells
    // why: running out of memory is no missing item).
    bool lock(VHANDLE note, const char *name, uint16_t type) {
        uint16_t found = 0;
        VBLOCKID value{};
        uint32_t length = 0;
        const VSTATUS status = VSFItemInfo(note, name, static_cast<uint16_t>(std::strlen(name)),
                                           nullptr, &found, &value, &length);
        if (status != VNOERROR && VERR(status) != VERR_ITEM_NOT_FOUND) failure_ = VERR(status);
        if (status != VNOERROR || found != type || length < 2) return false;
        const auto *bytes = static_cast<const unsigned char *>(OSLockObject(value.pool));
        if (bytes == nullptr) return false;
        pool_ = value.pool;
        data_ = bytes + value.offset + 2;
        length_ = length - 2;
        return true;
    }
    const unsigned char *data() const { return data_; }
    uint32_t length() const { return length_; }
    // The platform's status when the last lock failed for another reason than a missing item.
    VSTATUS failure() const { return failure_; }

  private:
    VHANDLE pool_ = VNULLHANDLE;
    const unsigned char *data_ = nullptr;
    uint32_t length_ = 0;
    VSTATUS failure_ = VNOERROR;
};
