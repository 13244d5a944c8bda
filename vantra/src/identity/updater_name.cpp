// Notes record their saver in "$UpdatedBy": from here on, the name of the ID in use.
#include <string>

#include "identity/id_in_use.h"
#include "note/updated_by.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

std::string updaterFromIdentity() {
    std::string name;
    return processUserName(name) == VNOERROR ? name : std::string();
}

// Registered when the library is loaded; the note unit's own default stays behind it.
const bool g_registered = [] {
    note::setUpdaterNameSource(updaterFromIdentity);
    return true;
}();

}  // namespace

}  // namespace vantra::identity
