// Running an agent of a database on a transaction's document, and reading text-list items.
//
// Workflow and mail agents of Archivon databases run on the document the transaction works on
// (its in-memory note, possibly never saved), with their output kept in memory. Agents whose
// outcome matters print "0" first when they succeed; any other output fails the transaction.
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/addin_trans_mgmt.h"
#include "vantra/vagent.h"
#include "vantra/vcollection.h"
#include "vantra/vdb.h"
#include "vantra/vmem.h"
#include "vantra/vnote.h"
#include "zkconst.h"
#include "zkdocument.h"
#include "zkvalues.h"

namespace {

constexpr int32_t kMsgAgentDbOpen = 148;
constexpr int32_t kMsgAgentNotFound = 149;
constexpr int32_t kMsgAgentOpen = 150;
constexpr int32_t kMsgAgentContext = 151;
constexpr int32_t kMsgAgentSetContext = 152;
constexpr int32_t kMsgAgentRedirect = 153;
constexpr int32_t kMsgAgentRun = 154;
constexpr int32_t kMsgAgentReportedError = 155;
constexpr int32_t kMsgDraftFieldInfo = 136;
constexpr const char *kAgentRunDetail = "An Error occured when attempting to run an agent";

void raiseOnAgentFailure(VSTATUS status, int32_t messageId) {
    StatusThrowN(status, messageId, kAgentRunDetail);
}

// What a run opened, released on every path in the reverse order.
struct AgentRunHandles {
    VHANDLE db = 0;
    VHANDLE agent = 0;
    VHANDLE context = 0;
    AgentRunHandles() = default;
    AgentRunHandles(const AgentRunHandles &) = delete;
    AgentRunHandles &operator=(const AgentRunHandles &) = delete;
    ~AgentRunHandles() {
        if (context != 0) AgentDestroyRunContext(context);
        if (agent != 0) AgentClose(agent);
        if (db != 0) VSFDbClose(db);
    }
};

// Whether the run's output starts with "0", the agents' sign of success.
bool agentReportedSuccess(VHANDLE context) {
    VHANDLE buffer = 0;
    uint32_t length = 0;
    if (AgentQueryStdoutBuffer(context, &buffer, &length) != VNOERROR || buffer == 0) return false;
    const auto *output = static_cast<const char *>(OSLockObject(buffer));
    const bool success = output != nullptr && length > 0 && output[0] == '0';
    OSUnlockObject(buffer);
    return success;
}

}  // namespace

int32_t AddinTransMgmt::RunAgent(const char *databasePath, ZKHANDLE document,
                                 const char *agentName, int32_t checkOutput) {
    uint16_t note = 0;
    ZKDocumentGetVantraHandle(document, 0x40000000, &note);
    AgentRunHandles run;
    raiseOnAgentFailure(VSFDbOpen(databasePath, &run.db), kMsgAgentDbOpen);
    NOTEID agentId = 0;
    raiseOnAgentFailure(VIFFindDesignNote(run.db, agentName, VNOTE_CLASS_FILTER, &agentId),
                        kMsgAgentNotFound);
    raiseOnAgentFailure(AgentOpen(run.db, agentId, &run.agent), kMsgAgentOpen);
    raiseOnAgentFailure(AgentCreateRunContext(run.agent, nullptr, 0, &run.context),
                        kMsgAgentContext);
    raiseOnAgentFailure(AgentSetDocumentContext(run.context, note), kMsgAgentSetContext);
    raiseOnAgentFailure(AgentRedirectStdout(run.context, VAGENT_REDIRECT_MEMORY),
                        kMsgAgentRedirect);
    raiseOnAgentFailure(AgentRun(run.agent, run.context, 0, 0), kMsgAgentRun);
    if (checkOutput != 0 && !agentReportedSuccess(run.context)) {
        throw MessageFailure{kMsgAgentReportedError};
    }
    return 1;
}

uint32_t AddinTransMgmt::GetTextList(ZKHANDLE document, const char *itemName, char *buffer,
                                     uint32_t bufferSize, int32_t reset, uint32_t itemFlags) {
    uint32_t stored = ZKTYPE_TEXT_LIST;
    uint32_t wanted = ZKTYPE_TEXT_LIST;
    uint32_t length = bufferSize;
    // A size of 0 would let the fetch write without a bound.
    const ZKSTATUS fetched =
        bufferSize == 0 ? ZKFAIL_OVERFLOW
                        : ZKItemFetch(document, itemName, &stored, &length, &wanted, buffer);
    StatusThrowZK(fetched, kMsgDraftFieldInfo, itemName);
    const uint32_t count = ZKTextListGetCount(buffer);
    if (reset != 0) {
        StatusThrowZK(ZKItemPut(document, itemName, ZKTYPE_TEXT_LIST, 0, ZKTYPE_TEXT, "",
                                itemFlags),
                      MSG_SETTING_FIELD_FAILED, itemName);
    }
    return count;
}
