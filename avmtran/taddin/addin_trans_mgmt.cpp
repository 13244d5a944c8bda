// The transaction base class: the factory and the recording of outcomes.
#include "taddin/addin_trans_mgmt.h"

#include <cstring>
#include <string>

#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_cut.h"
#include "taddin/generic_addin.h"
#include "taddin/trans_items.h"
#include "taddin/trans_registry.h"
#include "vantra/vruntime.h"
#include "zkconst.h"
#include "zkcore.h"
#include "zkdocument.h"
#include "avzapi.h"

namespace {

// ErrorMessage grows by one text per recorded failure; beyond this many bytes the oldest texts
// are dropped, so a request retried without limit keeps a bounded item.
constexpr std::size_t kErrorMessageCap = 16000;
constexpr const char *kErrorSeparator = "; ";

// Failures that refuse the request itself: never retried, whatever AllowRetry says.
bool refusesRequest(int32_t messageId) {
    return messageId == 37 || messageId == 117;
}

void keepErrorMessageUnderCap(std::string &message) {
    while (message.size() > kErrorMessageCap) {
        const std::size_t separator = message.find(kErrorSeparator);
        if (separator == std::string::npos) {
            message = CutOnCharacter(message, kErrorMessageCap);
            return;
        }
        message.erase(0, separator + std::strlen(kErrorSeparator));
    }
}

int32_t taskShowsStatus() {
    return Addin != nullptr ? Addin->showStatus : 0;
}

// An unknown TransType is recorded at once as a failure that is never retried.
void recordUnknownType(ZKHANDLE document) {
    PutTextItem(document, "ErrorMessage", MessageText(MSG_UNKNOWN_TRANS_TYPE));
    PutTextItem(document, "Status", MessageText(MSG_STATUS_FAILED));
    PutCurrentTimeItem(document, "TimeProcessed");
    SignTransDocument(document);
    ZKDocumentSave(document, ZKDOCWRITEF_FORCE_OVERWRITE);
    ZKDocumentClose(document, ZKDOCWRITEF_FORCE_COMMIT);
}

}  // namespace

AddinTransMgmt::AddinTransMgmt() = default;

AddinTransMgmt::AddinTransMgmt(ZKHANDLE database, uint32_t note, ZKHANDLE document)
    : hDoc(document), hTransDb(database), noteId(note) {}

AddinTransMgmt::~AddinTransMgmt() = default;

int32_t AddinTransMgmt::Process() {
    return 1;
}

AddinTransMgmt *AddinTransMgmt::Create(ZKHANDLE database, uint32_t noteId) {
    ZKHANDLE document = 0;
    try {
        const ZKSTATUS opened = ZKDocumentOpen(database, noteId, 0, &document);
        if (opened != 0) throw LibraryFailure{opened};

        char intendedServer[257] = "";
        FetchTextItemOrRaise(document, "IntendedServer", intendedServer, sizeof intendedServer,
                             MSG_CANNOT_GET_FIELD);
        char thisServer[257] = "";
        StatusThrowZK(GetThisServerName(thisServer), MSG_CANNOT_VERIFY_SERVER, thisServer);
        if (!NamesMatch(intendedServer, thisServer)) {
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
            return nullptr;
        }

        WriteStatus(MSG_PROCESS_PENDING, taskShowsStatus());
        char typeName[257] = "";
        FetchTextItemOrRaise(document, "TransType", typeName, sizeof typeName,
                             MSG_CANNOT_GET_FIELD);
        TransType type{};
        if (!FindTransType(typeName, &type)) {
            recordUnknownType(document);
            return nullptr;
        }
        const TransFactory factory = TransFactoryOf(type);
        if (factory == nullptr) {  // a type whose class is not built yet: it waits, unchanged
            ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
            return nullptr;
        }
        return factory(database, noteId, document, thisServer);
    } catch (...) {
        // Nothing escapes the factory: the document stays as it was and is met again.
        if (document != 0) ZKDocumentClose(document, ZKDOCWRITEF_DISCARD_CHANGES);
        return nullptr;
    }
}

void AddinTransMgmt::AddinTransMgmtInit() {
    serverName[0] = '\0';
    masterServer[0] = '\0';
    homeLibraryPath[0] = '\0';
    homeServer[0] = '\0';
    isForwarded[0] = '\0';
    lastUpdatedBy[0] = '\0';
    msgBuffer[0] = '\0';
    logFieldName[0] = '\0';
}

void AddinTransMgmt::LoadMsgBuffer(const char *text) {
    const std::string kept = CutOnCharacter(text != nullptr ? text : "", sizeof msgBuffer - 1);
    std::memcpy(msgBuffer, kept.c_str(), kept.size() + 1);
}

void AddinTransMgmt::MsgBufferInit() {
    msgBuffer[0] = '\0';
}

uint32_t AddinTransMgmt::Progress() {
    return ZKAddinShouldTerminate();
}

uint32_t AddinTransMgmt::LogTransSuccess() {
    ZKSTATUS status = 0;
    if (Addin != nullptr && Addin->saveOnSuccess != 0) {
        PutTextItem(hDoc, "Status", MessageText(MSG_STATUS_SUCCESS));
        PutCurrentTimeItem(hDoc, "TimeProcessed");
        ZKDocumentSave(hDoc, ZKDOCWRITEF_FORCE_OVERWRITE);
        status = ZKDocumentClose(hDoc, ZKDOCWRITEF_FORCE_COMMIT);
    } else {
        ZKDocumentClose(hDoc, ZKDOCWRITEF_FORCE_COMMIT);
        status = ZKDocumentDelete(hTransDb, noteId, ZKDOCDELETEF_FORCE_COMMIT);
    }
    hDoc = 0;
    return status;
}

uint32_t AddinTransMgmt::LogTransFail(uint16_t platformStatus) {
    char text[256] = "";
    OSLoadString(0, static_cast<VSTATUS>(platformStatus & 0x3fff), text, sizeof text);
    return recordFailure(text, true);
}

uint32_t AddinTransMgmt::LogTransFail(uint32_t libraryStatus) {
    char text[256] = "";
    ZKErrorGetInfo(libraryStatus, nullptr, text);
    return recordFailure(text, true);
}

uint32_t AddinTransMgmt::LogTransFail(int32_t messageId) {
    return recordFailure(MessageText(messageId), !refusesRequest(messageId));
}

// The task signs the outcome of a request it has authenticated in this run, whatever the kind of
// failure: the retry pass puts the server's signature only on documents signed so (a user's
// signature no longer verifies once the outcome is written), and a request that was never
// authenticated never gains the server's signature.
uint32_t AddinTransMgmt::recordFailure(const char *failureText, bool retryable) {
    std::string message;
    FetchTextItem(hDoc, "ErrorMessage", message);  // a missing item counts as empty
    char allowRetry[8] = "";
    FetchTextItem(hDoc, "AllowRetry", allowRetry, sizeof allowRetry);
    if (!message.empty()) message += kErrorSeparator;
    message += failureText;
    keepErrorMessageUnderCap(message);

    PutCurrentTimeItem(hDoc, "TimeProcessed");
    const bool retry = retryable && std::strcmp(allowRetry, "YES") == 0;
    PutTextItem(hDoc, "ErrorMessage", message.c_str());
    PutTextItem(hDoc, "Status", MessageText(retry ? MSG_STATUS_FAILED_RETRY : MSG_STATUS_FAILED));
    if (securityPassed != 0) SignTransDocument(hDoc);
    ZKDocumentSave(hDoc, ZKDOCWRITEF_FORCE_OVERWRITE);
    const ZKSTATUS status = ZKDocumentClose(hDoc, ZKDOCWRITEF_FORCE_COMMIT);
    hDoc = 0;
    return status;
}
