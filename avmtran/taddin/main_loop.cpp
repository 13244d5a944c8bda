// One pass over "PendingTransactions": every document in the view is handed to the factory, and
// the object it makes carries its transaction out. The index is opened anew in every pass, and
// every processed document leaves the view, so each pass starts again at the oldest request.
#include <memory>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/addin_trans_mgmt.h"
#include "taddin/generic_addin.h"
#include "avzapi.h"
#include "zkconst.h"
#include "zkcore.h"
#include "zkindex.h"

uint32_t GenericAddin::AddInMainLoop() {
    std::unique_ptr<AddinTransMgmt> transaction;
    try {
        StatusThrowZK(ZKIndexOpen(hDb, &hPendingIndex), MSG_CANNOT_OPEN_INDEX,
                      "PendingTransactions");
        StatusThrowZK(ZKIndexOpenViewFolder(hPendingIndex, 0, pendingViewId,
                                            ZKOPENVIEWF_FORCE_REBUILD),
                      MSG_ERROR_OPENING_INDEX, "PendingTransactions");
        for (;;) {
            if (ZKAddinShouldTerminate() == ZKFAIL_ADDIN_TERM) break;
            uint32_t noteId = 0;
            const ZKSTATUS moved = ZKIndexNavigate(hPendingIndex, ZKNAV_NEXT, 0, &noteId, nullptr);
            if (moved == ZKFAIL_END_OF_DATA) break;
            StatusThrowZK(moved, MSG_INDEX_NAVIGATION_ERROR, "PendingTransactions");

            transaction.reset(AddinTransMgmt::Create(hDb, noteId));
            if (transaction == nullptr) continue;
            if (transaction->constructionFailed == 0) transaction->Process();
            transaction.reset();
            WriteStatus(MSG_IDLE, showStatus);
        }
    } catch (const LibraryFailure &failure) {
        char text[256] = "";
        // A failure raised without a failing library call has no last error: its own text.
        if (ZKErrorFetch(nullptr, nullptr, text) == 0) ZKErrorGetInfo(failure.status, nullptr, text);
        WriteStatusStr(text, 1);
        if (transaction != nullptr) {
            transaction.reset();
            WriteStatus(MSG_IDLE, showStatus);
        }
        return ZKFAIL_ADDIN_TERM;
    }
    ZKIndexClose(hPendingIndex);
    hPendingIndex = 0;

    if (retryReload != 0) {
        retryCountdown -= 1;
        if (retryCountdown <= 0) ProcessRetry();
    }
    return 0;
}
