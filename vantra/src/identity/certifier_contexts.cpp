#include "identity/certifier_contexts.h"

#include <map>
#include <mutex>

#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

struct Table {
    std::mutex mutex;
    std::map<VHANDLE, std::shared_ptr<CertifierContext>> live;
    VHANDLE last = 0;  // numbers are handed out round the circle after the last one given
};

// Never destroyed: a context may be freed while the process exits.
Table &table() {
    static Table *const instance = new Table;
    return *instance;
}

}  // namespace

VSTATUS addCertifierContext(std::shared_ptr<CertifierContext> context, VHANDLE &handle) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        t.last = static_cast<VHANDLE>(t.last == 0xFFFF ? 1 : t.last + 1);
        if (t.live.find(t.last) == t.live.end()) {
            t.live.emplace(t.last, std::move(context));
            handle = t.last;
            return VNOERROR;
        }
    }
    return VERR_HANDLES_FULL;
}

std::shared_ptr<CertifierContext> findCertifierContext(VHANDLE handle) {
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto found = t.live.find(handle);
    return found == t.live.end() ? nullptr : found->second;
}

VSTATUS freeCertifierContext(VHANDLE handle) {
    std::shared_ptr<CertifierContext> released;  // dropped (and wiped) outside the lock
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto found = t.live.find(handle);
    if (found == t.live.end()) return VERR_INVALID_HANDLE;
    released = std::move(found->second);
    t.live.erase(found);
    return VNOERROR;
}

}  // namespace vantra::identity
