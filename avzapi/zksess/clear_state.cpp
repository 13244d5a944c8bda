// The session's own state, one kind at a time.
#include "zksess/clear_state.h"

#include "zkmeta/design.h"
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
        case ZKI_STATE_INTERVAL_TIMERS:
            ZKIAddinClearTimers(session);
            break;
        default:
            // The database and catalog listings keep nothing until their calls exist.
            break;
    }
    return ZKSUCCESS;
}

}  // extern "C"
