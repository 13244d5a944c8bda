// The bodies of the session frame's hooks (the index unit keeps those of indexes): this unit sits
// at the top of the unit order, so it may reach every unit the frame hands work to.
#include "zksess/unit_hooks.h"

#include <initializer_list>

#include "zkdbase/database.h"
#include "zkdoc/document.h"
#include "zkprox/proxy.h"
#include "zksess/clear_state.h"
#include "zksupp/addin/addin_state.h"
#include "zksupp/servers/servers.h"
#include "zksupp/users/users.h"

extern "C" {

void ZKIHookCloseDatabases(SESSION *session) {
    ZKIDbCloseAll(session);
}

uint32_t ZKIHookCloseDocumentsOf(SESSION *session, DATABASE *database, uint32_t documentFlags) {
    return ZKIDocumentsCloseOf(session, database, documentFlags);
}

void ZKIHookClearSessionStates(SESSION *session) {
    for (const uint32_t kind : {ZKI_STATE_SERVER_LIST, ZKI_STATE_CATALOG, ZKI_STATE_DATABASE_LIST,
                                ZKI_STATE_CATALOG_LIST, ZKI_STATE_INTERVAL_TIMERS})
        _ClearState(session, kind);
}

void ZKIHookReleaseUnitResources(SESSION *session) {
    ZKIAddinReleaseStatusLine(session);
    ZKIUserReleaseCertifier(session);
    ZKIServerReleaseReply(session);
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
