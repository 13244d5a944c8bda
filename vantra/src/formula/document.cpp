#include "formula/document.h"

#include "runtime/ascii_case.h"
#include "vantra/vstatus.h"

namespace vantra::formula {

VSTATUS EmptyDocument::setItem(std::string_view, const uint8_t *, std::size_t) {
    return VERR_BAD_PARAM;  // there is no note to write to
}

bool itemNamesEqual(std::string_view a, std::string_view b) {
    return equalsAsciiNoCase(a, b);
}

}  // namespace vantra::formula
