// Numbers as text under a number format and the international settings.
#pragma once

#include <optional>
#include <string>

#include "vantra/vformat.h"

namespace vantra {

// The text of `value` in at most `maximum` bytes: the requested form, else the scientific form
// with as many of the requested digits as fit; nullopt when not even that fits. The format code
// must be 0..3.
std::optional<std::string> formatNumber(const VINTL &intl, const VNUMFMT &fmt, double value,
                                        size_t maximum);

}  // namespace vantra
