// The database information text: title, categories, template name and inherited template name,
// joined with '\n' (trailing empty parts left out).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "vantra/vtypes.h"

namespace vantra::store {

using InfoParts = std::array<std::string, 4>;

// Splits a joined text; missing parts are empty. A fourth separator and what follows stay in
// the last part, where checkInfo refuses them.
InfoParts splitInfo(std::string_view text);

std::string joinInfo(const InfoParts &parts);

// VERR_BAD_PARAM for a part holding '\n', VERR_DB_INFO_TOO_LONG when the parts hold more than
// VDB_INFO_PARTS_MAX characters together.
VSTATUS checkInfo(const InfoParts &parts);

}  // namespace vantra::store
