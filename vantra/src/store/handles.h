// The 16-bit handles of databases and notes (one numbering for both, apart from memory handles).
// A freed number is reused only after every other free number, so a stale handle finds nothing
// instead of someone else's object.
#pragma once

#include <memory>
#include <type_traits>
#include <typeinfo>

#include "vantra/vtypes.h"

namespace vantra::store {

// Anything that lives behind a database or note handle.
class HandleObject {
  public:
    virtual ~HandleObject() = default;
};

// Registers the object and gives its new handle. VERR_HANDLES_FULL when all are in use.
VSTATUS addHandle(std::shared_ptr<HandleObject> object, VHANDLE &handle);

// The object behind a handle, or null.
std::shared_ptr<HandleObject> findHandle(VHANDLE handle);

// Unregisters a handle and gives its object (null when the handle was not in use).
std::shared_ptr<HandleObject> removeHandle(VHANDLE handle);

template <class T>
std::shared_ptr<T> findHandleAs(VHANDLE handle) {
    if constexpr (std::is_final_v<T>) {
        // Comparing the type costs less than a cast through the bases, and every call on a
        // handle makes this look-up.
        std::shared_ptr<HandleObject> object = findHandle(handle);
        if (!object || typeid(*object) != typeid(T)) return nullptr;
        return std::static_pointer_cast<T>(std::move(object));
    } else {
        return std::dynamic_pointer_cast<T>(findHandle(handle));
    }
}

// Holds a handle against removal for its own life, without a reference to the object: a removal
// waits until it ends. For short calls on the object that take no handle-table lock, run no
// caller's code and wait for no one that may be removing a handle; everything else takes a
// reference (findHandle).
class HandlePin {
  public:
    explicit HandlePin(VHANDLE handle);
    ~HandlePin();
    HandlePin(const HandlePin &) = delete;
    HandlePin &operator=(const HandlePin &) = delete;

    // The object behind the handle while the pin lasts, or null.
    HandleObject *object() const { return object_; }

    // The object when it is a T (a final class), or null.
    template <class T>
    T *objectAs() const {
        static_assert(std::is_final_v<T>);
        return object_ != nullptr && typeid(*object_) == typeid(T) ? static_cast<T *>(object_)
                                                                   : nullptr;
    }

  private:
    VHANDLE handle_;
    HandleObject *object_;
};

}  // namespace vantra::store
