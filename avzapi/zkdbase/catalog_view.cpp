// A server's catalog and its default view, kept open in the session (state kind 3).
#include <cstdlib>
#include <cstring>

#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vstatus.h"
#include "zkdbase/database_lists.h"
#include "zksupp/error.h"
#include "zksupp/servers/servers.h"

namespace {

// The collection goes before the database it reads; both handles are zeroed, so a second call does
// nothing.
void closeCatalogViewHandles(SESSION *session) {
    ZKICATALOG &catalog = session->catalog;
    if (catalog.collection != 0) VIFCloseCollection(catalog.collection);
    if (catalog.database != 0) VSFDbClose(catalog.database);
    catalog.collection = 0;
    catalog.database = 0;
}

}  // namespace

extern "C" {

// Replaces the session's open catalog view with that of the given server, or of this machine when
// null, and sets the place to the first entry.
uint32_t _GetCatalogView(SESSION *session, const char *server) {
    static const char kCatalog[] = "CATALOG.VSF";
    const char *path = kCatalog;
    if (server != nullptr) {
        if (ZKIServerNetPath(nullptr, server, kCatalog, session->scratch) != ZKSUCCESS)
            return ZKFAIL_INVALID_DATABASE;
        path = session->scratch;
    }
    // The old view is closed only after the path is built, so a bad server name leaves it open.
    closeCatalogViewHandles(session);
    ZKICATALOG &catalog = session->catalog;
    if (VSFDbOpen(path, &catalog.database) != VNOERROR) {
        catalog.database = 0;
        return ZKFAIL_INVALID_DATABASE;
    }
    NOTEID view = 0;
    // Both class bits together ask for the default view's note.
    VSTATUS status =
        VSFDbGetSpecialNoteID(catalog.database, VNOTE_CLASS_DEFAULT | VNOTE_CLASS_VIEW, &view);
    if (status == VNOERROR)
        status = VIFOpenCollection(catalog.database, catalog.database, view, 0, 0,
                                   &catalog.collection, nullptr, nullptr, nullptr, nullptr);
    if (status != VNOERROR) {
        // Zeroed first so that the clean-up closes the database alone.
        catalog.collection = 0;
        closeCatalogViewHandles(session);
        return ZKError(VERR(status));
    }
    VCOLLECTIONPOSITION first{};
    first.tumbler[0] = 1;  // level 0, first tumbler 1: the first entry
    // The session keeps the position as raw bytes, so the sizes must agree.
    static_assert(sizeof first == sizeof catalog.position);
    std::memcpy(catalog.position, &first, sizeof first);
    return ZKSUCCESS;
}

// Also drops the server name, which _GetCatalogView leaves alone.
void ZKICatalogClear(SESSION *session) {
    closeCatalogViewHandles(session);
    std::free(session->catalog.server);
    session->catalog.server = nullptr;
}

}  // extern "C"
