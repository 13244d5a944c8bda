#include "formula/compute_registry.h"

#include <unordered_map>

#include "vantra/vstatus.h"

namespace vantra::formula {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<VHANDLE, std::shared_ptr<ComputeContext>> contexts;
    VHANDLE next = 1;
};

Registry &registry() {
    static Registry r;
    return r;
}

}  // namespace

VSTATUS registerCompute(std::shared_ptr<ComputeContext> context, VHANDLE &handle) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Handles are handed out round the 16-bit range, so a stopped handle is not reused soon.
    for (uint32_t tries = 0; tries < 0xFFFF; ++tries) {
        const VHANDLE h = r.next;
        r.next = static_cast<VHANDLE>(r.next == 0xFFFF ? 1 : r.next + 1);
        if (r.contexts.count(h) == 0) {
            r.contexts.emplace(h, std::move(context));
            handle = h;
            return VNOERROR;
        }
    }
    return VERR_HANDLES_FULL;
}

std::shared_ptr<ComputeContext> findCompute(VHANDLE handle) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.contexts.find(handle);
    return it == r.contexts.end() ? nullptr : it->second;
}

VSTATUS setComputeReach(VHANDLE handle, Reach reach) {
    std::shared_ptr<ComputeContext> context = findCompute(handle);
    if (!context) return VERR_INVALID_HANDLE;
    std::lock_guard lock(context->mutex);
    context->evaluator.setReach(reach);
    return VNOERROR;
}

bool removeCompute(VHANDLE handle) {
    Registry &r = registry();
    std::shared_ptr<ComputeContext> dropped;  // destroyed outside the registry lock
    std::lock_guard lock(r.mutex);
    auto it = r.contexts.find(handle);
    if (it == r.contexts.end()) return false;
    dropped = std::move(it->second);
    r.contexts.erase(it);
    return true;
}

}  // namespace vantra::formula
