// The hooks' bodies while their units are absent. A session cannot hold a database, index,
// document or composite before the units that open them exist, and the library runs on a
// little-endian host, which reads canonical data in place and keeps no proxy cache.
#include "zksess/unit_hooks.h"

#include "zkprox/proxy.h"
#include "zksupp/addin/addin_state.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

extern "C" {

void ZKIHookCloseDatabases(SESSION * /*session*/) {}

void ZKIHookClearSessionStates(SESSION *session) {
    ZKIAddinClearTimers(session);
    ZKIServerClearList(session);
}

void ZKIHookReleaseUnitResources(SESSION *session) {
    ZKIAddinReleaseStatusLine(session);
    ZKIUserReleaseCertifier(session);
    ZKIServerReleaseReply(session);
}

uint16_t ZKIHookReadPlatformBuild(void) {
    return 0;
}

DOCUMENT *ZKIHookIndexCurrentDocument(INDEX * /*index*/) {
    return nullptr;
}

uint32_t ZKIHookOpenProxyCache(SESSION *session) {
    return ZKIProxyPoolInitCache(session);
}

void ZKIHookCloseProxyCache(SESSION *session) {
    ZKIProxyPoolCloseCache(session);
}

void ZKIHookCollectProxies(void) {
    _ZKI_GarbageCollectODS(0);
}

}  // extern "C"
