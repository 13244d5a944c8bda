// Formulas' @UserName: the canonical name of the ID in use.
#include <string>

#include "formula/hooks.h"
#include "identity/id_in_use.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

std::string userNameForFormulas() {
    std::string name;
    return processUserName(name) == VNOERROR ? name : std::string();
}

// Registered when the library is loaded.
const bool g_registered = [] {
    formula::setUserNameSource(userNameForFormulas);
    return true;
}();

}  // namespace

}  // namespace vantra::identity
