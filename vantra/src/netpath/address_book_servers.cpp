#include "netpath/address_book_servers.h"

#include <strings.h>

#include "netpath/servers.h"
#include "vantra/vdb.h"
#include "vantra/vidtable.h"
#include "vantra/vnote.h"
#include "vantra/vruntime.h"
#include "vantra/vstatus.h"
#include "vantra/vtime.h"

namespace vantra::netpath {

namespace {

// The address book's path in the data directory (as registration writes it).
constexpr const char *kAddressBook = "names.vsf";

std::string itemText(VHANDLE note, const char *name) {
    char buffer[VMAXPATH];
    const uint16_t length = VSFItemGetText(note, name, buffer, sizeof buffer);
    return std::string(buffer, length);
}

void collectServers(VHANDLE db, VHANDLE table, std::vector<std::string> &names) {
    NOTEID id = 0;
    for (VBOOL first = VTRUE; IDScan(table, first, &id); first = VFALSE) {
        if ((id & VNOTEID_DELETED) != 0) continue;
        VHANDLE note = VNULLHANDLE;
        if (VSFNoteOpen(db, id, 0, &note) != VNOERROR) continue;
        const bool server = strcasecmp(itemText(note, "Form").c_str(), "Server") == 0;
        const std::string name = server ? itemText(note, "ServerName") : std::string();
        VSFNoteClose(note);
        // A name that filled the whole buffer may be cut; a cut name is no server's name.
        if (!name.empty() && name.size() < VMAXPATH - 1) names.push_back(canonicalServerName(name));
    }
}

}  // namespace

std::vector<std::string> addressBookServers() {
    std::vector<std::string> names;
    VHANDLE db = VNULLHANDLE;
    if (VSFDbOpen(kAddressBook, &db) != VNOERROR) return names;
    TIMEDATE all;
    TimeConstant(2, &all);  // the wildcard: every note
    VHANDLE table = VNULLHANDLE;
    TIMEDATE until;
    if (VSFDbGetModifiedNoteTable(db, VNOTE_CLASS_DOCUMENT, all, &table, &until) == VNOERROR) {
        collectServers(db, table, names);
        IDDestroyTable(table);
    }
    VSFDbClose(db);
    return names;
}

}  // namespace vantra::netpath
