// Asks the processor to bring memory about to be written into its cache, where the compiler can
// say so; elsewhere nothing happens. For tables whose next slot is known long before it is used.
#pragma once

namespace vantra {

inline void prefetchForWrite(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address, 1);
#else
    (void)address;
#endif
}

}  // namespace vantra
