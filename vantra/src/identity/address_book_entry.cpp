// REGFindAddressBookEntry: a server or person document of an address book found by its name.
// The address book keeps no separate index of its name spaces: a name space is the documents of
// one form, keyed by one item, and the lookup reads them through the store, which decides what
// the caller may see.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "identity/id_names.h"
#include "note/live_documents.h"
#include "runtime/call_boundary.h"
#include "vantra/vnote.h"
#include "vantra/vsecurity.h"
#include "vantra/vstatus.h"

namespace vantra::identity {

namespace {

struct AddressNameSpace {
    const char *name;
    const char *form;
    const char *keyItem;
};

constexpr std::array<AddressNameSpace, 2> kAddressNameSpaces{{
    {"$Servers", "Server", "ServerName"},
    {"$Users", "Person", "FullName"},
}};

const AddressNameSpace *findAddressNameSpace(std::string_view name) {
    for (const AddressNameSpace &space : kAddressNameSpaces)
        if (sameName(space.name, name)) return &space;
    return nullptr;
}

// The canonical form when the text is a valid name, else the text as given.
std::string comparableName(std::string_view name) {
    auto canonical = canonicalName(name);
    return canonical ? *canonical : std::string(name);
}

std::string entryItemText(VHANDLE note, const char *item) {
    std::vector<char> buffer(0xFFFF);
    const uint16_t length =
        VSFItemGetText(note, item, buffer.data(), static_cast<uint16_t>(buffer.size()));
    return std::string(buffer.data(), length);
}

// The note id of the first readable document of the name space with that key; 0 when none.
VSTATUS findNamedEntry(VHANDLE db, const AddressNameSpace &space, const std::string &key,
                       NOTEID &found) {
    std::vector<NOTEID> ids;
    if (VSTATUS status = note::liveDocumentIds(db, ids); status != VNOERROR) return status;
    for (NOTEID id : ids) {
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;  // not readable for the caller
        const bool match = sameName(entryItemText(note, "Form"), space.form) &&
                           sameName(comparableName(entryItemText(note, space.keyItem)), key);
        VSFNoteClose(note);
        if (match) {
            found = id;
            return VNOERROR;
        }
    }
    return VNOERROR;
}

}  // namespace

}  // namespace vantra::identity

extern "C" VSTATUS REGFindAddressBookEntry(VHANDLE db, const char *nameSpace, const char *name,
                                           NOTEID *noteId) {
    return vantra::callBoundary([&]() -> VSTATUS {
        using namespace vantra::identity;
        if (noteId == nullptr) return VERR_BAD_PARAM;
        *noteId = 0;
        if (nameSpace == nullptr || name == nullptr || name[0] == '\0') return VERR_BAD_PARAM;
        const AddressNameSpace *space = findAddressNameSpace(nameSpace);
        if (space == nullptr) return VERR_BAD_PARAM;
        NOTEID found = 0;
        if (VSTATUS status = findNamedEntry(db, *space, comparableName(name), found);
            status != VNOERROR)
            return status;
        if (found == 0) return VERR_NOT_FOUND;
        *noteId = found;
        return VNOERROR;
    });
}
