/*
 * Compares the size a compiled formula states in its first two bytes with the bytes at hand, and
 * copies exactly that many. The copy is made only once the comparison has passed.
 */
#include "zkconv/types/compiled_formula.h"

#include <cstdlib>
#include <cstring>

#include "zksupp/error.h"

namespace {

// Low byte first: 0x10 0x02 gives 528. Callers must ensure two readable bytes.
uint16_t ownSize(const void *bytes) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

extern "C" {

bool ZKIFormulaFits(const void *bytes, uint32_t available) {
    if (bytes == nullptr || available < 2) return false;
    const uint16_t size = ownSize(bytes);
    return size >= 2 && size <= available;
}

uint32_t ZKIFormulaCopy(const void *bytes, uint32_t available, void **copy, uint32_t *length) {
    *copy = nullptr;
    if (length != nullptr) *length = 0;
    if (!ZKIFormulaFits(bytes, available)) return ZKFAIL_BAD_FORMAT;
    const uint16_t size = ownSize(bytes);
    void *made = std::malloc(size);
    if (made == nullptr) return ZKFAIL_OUT_OF_MEMORY;
    std::memcpy(made, bytes, size);
    *copy = made;
    if (length != nullptr) *length = size;
    return ZKSUCCESS;
}

}  // extern "C"
