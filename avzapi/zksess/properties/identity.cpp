// The ID in use, for properties 10 (its name) and 13 (whether it names a reachable server).
#include "zksess/properties/identity.h"

#include <cstring>

#include "vantra/vantra.h"
#include "vantra/vsecurity.h"
#include "vantra/vserver.h"

namespace {

// Reads the ID's canonical name; a platform failure comes back as its error number.
uint32_t readIdName(char (&name)[VSEC_NAME_SIZE]) {
    name[0] = '\0';
    const VSTATUS status = SECKFMGetUserName(name);
    return status == VNOERROR ? ZKSUCCESS : VERR(status);
}

}  // namespace

extern "C" {

uint32_t ZKIPropertyUserName(SESSION *session, char *name) {
    name[0] = '\0';
    char canonical[VSEC_NAME_SIZE];
    if (const uint32_t status = readIdName(canonical); status != ZKSUCCESS) return status;
    if (session->abbreviateNames == 0) {
        std::memcpy(name, canonical, std::strlen(canonical) + 1);
        return ZKSUCCESS;
    }
    // The abbreviated form is never longer than the canonical one, which fits the scratch area.
    const VSTATUS status =
        DNAbbreviate(0, nullptr, canonical, name, static_cast<uint16_t>(VSEC_NAME_SIZE), nullptr);
    if (status != VNOERROR) {
        name[0] = '\0';
        return VERR(status);
    }
    return ZKSUCCESS;
}

uint32_t ZKIPropertyServerId(SESSION * /*session*/, uint32_t *isServer) {
    *isServer = 0;
    char canonical[VSEC_NAME_SIZE];
    if (const uint32_t status = readIdName(canonical); status != ZKSUCCESS) return status;
    if (canonical[0] == '\0') return ZKSUCCESS;
    // The ID names a server when that server's top data directory can be opened.
    char path[VMAXPATH];
    if (OSPathNetConstruct(nullptr, canonical, "", path) != VNOERROR) return ZKSUCCESS;
    VHANDLE directory = VNULLHANDLE;
    if (VSFDbOpen(path, &directory) == VNOERROR) {
        VSFDbClose(directory);
        *isServer = 1;
    }
    return ZKSUCCESS;
}

}  // extern "C"
