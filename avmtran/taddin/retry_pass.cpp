// The retry pass over "FailedRetryTransactions": a retryable failure goes back to "Pending" while
// its count of retries lasts (AVMTransRetryFailCount; 0 = without limit), then it becomes
// "Failed". The pass ends at the first document meant for another server.
//
// The task signs each document it resets, so before signing it makes sure the document is one
// the task itself recorded or one its requester signed as it stands (trans_authentic.h); any
// other is recorded "Failed" with message 37, unsigned: a request saved as "FailedRetry" by a
// user never gains the server's signature.
#include <cstdlib>
#include <string>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "taddin/generic_addin.h"
#include "taddin/trans_authentic.h"
#include "taddin/trans_items.h"
#include "avzapi.h"
#include "zkconst.h"
#include "zkdocument.h"
#include "zkindex.h"

namespace {

// A retry count item as the C library's decimal conversion reads it.
int32_t retryCountValue(const char *text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

void putOrRaise(ZKHANDLE document, const char *name, const char *text) {
    StatusThrowZK(PutTextItem(document, name, text), MSG_SETTING_FIELD_FAILED, name);
}

// Puts the counts right and the Status to "Pending" or, when the retries are used up, "Failed".
void resetForRetry(const GenericAddin &task, ZKHANDLE document) {
    char text[34] = "";
    FetchTextItemOrRaise(document, "RetryFailCount", text, sizeof text, MSG_CANNOT_GET_FIELD);
    int32_t left = 0;
    if (retryCountValue(text) != task.retryFailCount) {
        IntToAscii(task.retryFailCount, text, 10);
        putOrRaise(document, "RetryFailCount", text);
        putOrRaise(document, "RetryFailCountLeft", text);
        left = task.retryFailCount;
    } else {
        FetchTextItemOrRaise(document, "RetryFailCountLeft", text, sizeof text,
                             MSG_CANNOT_GET_FIELD);
        left = retryCountValue(text);
    }
    if (left < 0) {
        putOrRaise(document, "Status", task.statusFailed);
        return;
    }
    if (left != 0) {
        left -= 1;
        if (left == 0) left -= 1;  // -1: the last retry is in use
    }
    IntToAscii(left, text, 10);
    putOrRaise(document, "RetryFailCountLeft", text);
    putOrRaise(document, "Status", task.statusPending);
    putOrRaise(document, "ErrorMessage", "");
}

// A document the task may not sign: recorded "Failed" with message 37, unsigned.
void refuseUnauthenticated(ZKHANDLE document) {
    std::string message;
    FetchTextItem(document, "ErrorMessage", message);
    if (!message.empty()) message += "; ";
    message += MessageText(37);
    PutTextItem(document, "ErrorMessage", message.c_str());
    PutTextItem(document, "Status", MessageText(MSG_STATUS_FAILED));
    PutCurrentTimeItem(document, "TimeProcessed");
}

}  // namespace

void GenericAddin::ProcessRetry() {
    if (retryCountdown < 1) retryCountdown = retryReload;
    ZKHANDLE document = 0;
    hRetryIndex = 0;
    try {
        StatusThrowZK(ZKIndexOpen(hDb, &hRetryIndex), MSG_CANNOT_OPEN_INDEX,
                      "FailedRetryTransactions");
        StatusThrowZK(ZKIndexOpenViewFolder(hRetryIndex, 0, retryViewId, ZKOPENVIEWF_FORCE_REBUILD),
                      MSG_ERROR_OPENING_INDEX, "FailedRetryTransactions");
        char thisServer[257] = "";
        for (;;) {
            uint32_t noteId = 0;
            const ZKSTATUS moved = ZKIndexNavigate(hRetryIndex, ZKNAV_NEXT, 0, &noteId, nullptr);
            if (moved == ZKFAIL_END_OF_DATA) break;
            StatusThrowZK(moved, MSG_INDEX_NAVIGATION_ERROR, "FailedRetryTransactions");

            StatusThrowZK(ZKDocumentOpen(hDb, noteId, 0, &document), MSG_CANNOT_LOCATE_TRANS_DOC,
                          "An error occurred opening the document");
            char intendedServer[257] = "";
            FetchTextItemOrRaise(document, "IntendedServer", intendedServer,
                                 sizeof intendedServer, MSG_CANNOT_GET_FIELD);
            StatusThrowZK(GetThisServerName(thisServer), MSG_CANNOT_VERIFY_SERVER, thisServer);
            if (!NamesMatch(intendedServer, thisServer)) {
                ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
                document = 0;
                break;
            }

            if (!TransDocumentAuthentic(document, thisServer)) {
                refuseUnauthenticated(document);
            } else {
                std::string status;
                StatusThrowZK(FetchTextItem(document, "Status", status), MSG_CANNOT_GET_FIELD,
                              "Status");
                if (status == statusFailedRetry) resetForRetry(*this, document);
                SignTransDocument(document);
            }
            StatusThrowZK(ZKDocumentSave(document, ZKDOCWRITEF_FORCE_COMMIT),
                          MSG_SAVING_CHANGES_FAILED,
                          "An error occurred closing the document or database");
            ZKDocumentClose(document, ZKDOCWRITEF_FORCE_OVERWRITE);
            document = 0;
        }
    } catch (const LibraryFailure &failure) {
        char text[256] = "";
        if (ZKErrorFetch(nullptr, nullptr, text) == 0) ZKErrorGetInfo(failure.status, nullptr, text);
        WriteStatusStr(text, 1);
        if (document != 0) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
    }
    ZKIndexClose(hRetryIndex);
    hRetryIndex = 0;
}
