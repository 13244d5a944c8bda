// The text of a message body for display: text items as they are, rich text reduced to its
// text records (one line per paragraph).
#pragma once

#include <string>

#include "vantra/vtypes.h"

namespace vantra::mail {

// Every "Body" item in item order; NUL line breaks become '\n'.
std::string bodyText(VHANDLE note);

}  // namespace vantra::mail
