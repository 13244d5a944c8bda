// The table of transaction classes, one slot per type for the registered class and one for a
// test's stand-in. Filled by static initialisers, so it lives in a function-local static that
// exists before the first registration.
#include "taddin/trans_registry.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "avutil/text_utils.h"

namespace {

struct TransSlots {
    std::array<TransFactory, kTransTypes.size()> registered{};
    std::array<TransFactory, kTransTypes.size()> standIn{};
};

TransSlots &transSlots() {
    static TransSlots slots;
    return slots;
}

}  // namespace

bool FindTransType(const char *name, TransType *type) {
    if (name == nullptr) return false;
    for (const TransTypeInfo &info : kTransTypes) {
        if (StringCompareNoCase(name, info.name) == 0) {
            *type = info.type;
            return true;
        }
    }
    return false;
}

void RegisterTransClass(TransType type, TransFactory factory) {
    TransFactory &slot = transSlots().registered[TransTypeIndex(type)];
    if (slot != nullptr && slot != factory) {
        std::fprintf(stderr, "avmtran: two classes are registered for the transaction type %s\n",
                     kTransTypes[TransTypeIndex(type)].name);
        std::abort();
    }
    slot = factory;
}

TransFactory RegisterTransStandIn(TransType type, TransFactory factory) {
    TransFactory &slot = transSlots().standIn[TransTypeIndex(type)];
    const TransFactory previous = slot;
    slot = factory;
    return previous;
}

TransFactory TransFactoryOf(TransType type) {
    const TransSlots &slots = transSlots();
    const std::size_t index = TransTypeIndex(type);
    return slots.standIn[index] != nullptr ? slots.standIn[index] : slots.registered[index];
}
