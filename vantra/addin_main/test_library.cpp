// A small library for the loader's tests: with FILTER_ENTRY defined it has a filter entry
// point; both builds export a string table.
#include "vantra/vloader.h"

extern "C" {

#ifdef FILTER_ENTRY
__attribute__((visibility("default"))) VSTATUS VantraFilterEntry(void *, uint16_t mode, uint32_t,
                                                                 const char *, const char *) {
    return static_cast<VSTATUS>(0x1D00 | mode);  // package 29 (import), so callers see it is ours
}

// The entry point has the type callers cast it to.
[[maybe_unused]] static const VFILTERENTRY kEntryType = VantraFilterEntry;
#endif

__attribute__((visibility("default"))) const char *VantraModuleString(unsigned id) {
    switch (id) {
        case 0x1D03:
            return "test filter: 100% of nothing converted";
        case 7:
            return "seven";
        default:
            return nullptr;
    }
}

}  // extern "C"
