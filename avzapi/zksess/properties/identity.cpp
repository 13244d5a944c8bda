// The ID in use, for properties 10 and 13.
//
// The platform layer does not offer the ID in use yet (SECKFMGetUserName), nor does the library
// have its name formatting and network paths; until they exist both properties report that
// the data is not available, which is what a failed read of the ID's name gives: an empty name
// for 10 and 0 for 13, with the failure reported.
#include "zksess/properties/identity.h"

extern "C" {

uint32_t ZKIPropertyUserName(SESSION * /*session*/, char *name) {
    name[0] = '\0';
    return ZKFAIL_NOT_SUPPORTED;
}

uint32_t ZKIPropertyServerId(SESSION * /*session*/, uint32_t *isServer) {
    *isServer = 0;
    return ZKFAIL_NOT_SUPPORTED;
}

}  // extern "C"
