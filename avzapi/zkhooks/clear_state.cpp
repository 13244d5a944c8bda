// The session's own state, one kind at a time, cleared by the units that keep it (this unit sits at
// the top of the unit order).
#include "zksess/clear_state.h"

#include "zkdbase/database_lists.h"
#include "zksupp/addin/addin_state.h"
#include "zksupp/servers/servers.h"

extern "C" {

uint32_t _ClearState(SESSION *session, uint32_t kind) {
    switch (kind) {
        case ZKI_STATE_SERVER_LIST:
            ZKIServerClearList(session);
            break;
        case ZKI_STATE_CATALOG:
            ZKICatalogClear(session);
            break;
        case ZKI_STATE_DATABASE_LIST:
            ZKIDbListClear(session);
            break;
        case ZKI_STATE_INTERVAL_TIMERS:
            ZKIAddinClearTimers(session);
            break;
        default:
            // The catalog listing keeps nothing of its own: it walks the catalog (kind 3).
            break;
    }
    return ZKSUCCESS;
}

}  // extern "C"
