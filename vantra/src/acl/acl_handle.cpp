/*
 * Moves an ACL between its decoded form and the encoded bytes in the memory block behind a handle.
 * Blocks are read and written under one mutex shared by all handles, so modifyAcl's decoding,
 * change and writing back form one step. Nothing decoded is kept between calls.
 */
#include "acl/acl_handle.h"

#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "acl/acl_block.h"
#include "vantra/vmem.h"
#include "vantra/vstatus.h"

namespace vantra::acl {

namespace {

std::mutex g_aclLock;

VSTATUS readLocked(VHANDLE handle, Acl &acl) {
    const auto *block = static_cast<const unsigned char *>(OSLockObject(handle));
    if (block == nullptr) return VERR_INVALID_HANDLE;
    uint32_t size = OSMemGetSize(handle);
    VSTATUS st = decodeAcl(std::span(block, size), acl);
    OSUnlockObject(handle);
    return st;
}

VSTATUS writeLocked(VHANDLE handle, const std::vector<unsigned char> &bytes) {
    VSTATUS st = OSMemRealloc(handle, static_cast<uint32_t>(bytes.size()));
    if (st != VNOERROR) return st;
    // Locked only after the resize, so the pointer belongs to the block at its new size.
    auto *block = static_cast<unsigned char *>(OSLockObject(handle));
    if (block == nullptr) return VERR_INVALID_HANDLE;
    std::memcpy(block, bytes.data(), bytes.size());
    OSUnlockObject(handle);
    return VNOERROR;
}

}  // namespace

VSTATUS readAcl(VHANDLE handle, Acl &acl) {
    std::lock_guard lock(g_aclLock);
    return readLocked(handle, acl);
}

// The change runs with the lock held, and std::mutex is not recursive, so it must not call back
// into these functions. If it fails, the block is not touched.
VSTATUS modifyAcl(VHANDLE handle, const std::function<VSTATUS(Acl &)> &change) {
    std::lock_guard lock(g_aclLock);
    Acl acl;
    VSTATUS st = readLocked(handle, acl);
    if (st == VNOERROR) st = change(acl);
    if (st != VNOERROR) return st;
    std::vector<unsigned char> bytes;
    try {
        bytes = encodeAcl(acl);
    } catch (const std::bad_alloc &) {
        return VERR_MEMORY;
    }
    return writeLocked(handle, bytes);
}

VSTATUS newAclHandle(const Acl &acl, VHANDLE &handle) {
    // Stays null unless every step succeeds.
    handle = VNULLHANDLE;
    std::vector<unsigned char> bytes = encodeAcl(acl);
    VHANDLE made = VNULLHANDLE;
    VSTATUS st = OSMemAlloc(0, static_cast<uint32_t>(bytes.size()), &made);
    if (st != VNOERROR) return st;
    {
        std::lock_guard lock(g_aclLock);
        st = writeLocked(made, bytes);
    }
    if (st != VNOERROR) {
        OSMemFree(made);
        return st;
    }
    handle = made;
    return VNOERROR;
}

}  // namespace vantra::acl
