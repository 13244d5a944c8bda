// The 16-bit handles of databases and notes (one numbering for both, apart from memory handles).
// A freed number is reused only after every other free number, so a stale handle finds nothing
// instead of someone else's object.
#pragma once

#include <memory>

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
    return std::dynamic_pointer_cast<T>(findHandle(handle));
}

}  // namespace vantra::store
