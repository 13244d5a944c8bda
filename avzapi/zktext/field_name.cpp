// The rule a field's name follows.
#include "zktext/field_name.h"

#include <cctype>

#include "zktext/kmbcs_split.h"

namespace {

constexpr uint32_t kMaxFieldName = 64;

}  // namespace

extern "C" {

uint32_t ZKIFieldValidateName(const char *name, uint32_t length) {
    if (name == nullptr || length > kMaxFieldName) return 0;
    const auto first = static_cast<unsigned char>(name[0]);
    if (std::isalpha(first) == 0 && first != '$' && first != '_' && first != '.' &&
        !ZKIKmbcsLeadsTwo(first) && !ZKIKmbcsLeadsThree(first))
        return 0;
    // A NUL inside the name would cut it short wherever it is read as text.
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] == '\0' || std::isspace(static_cast<unsigned char>(name[i])) != 0) return 0;
    return 1;
}

}  // extern "C"
