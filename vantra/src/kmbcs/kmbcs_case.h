// Comparing KMBCS texts without regard to case for every letter, not only A-Z: "ÄRGER.TXT" and
// "ärger.txt" are the same name. Used where people name things (attachment names).
#pragma once

#include <string_view>

namespace vantra {

bool kmbcsEqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vantra
