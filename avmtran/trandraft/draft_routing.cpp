// Moving a draft's routing lists: a completed turn, a rebuilt list, a cancellation.
#include <cmath>
#include <cstdint>
#include <limits>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/trans_items.h"
#include "trandraft/draft_transaction.h"
#include "zkdocument.h"

namespace {

constexpr int32_t kMsgIllegalRouting = 127;
constexpr int32_t kMsgDueDate = 133;
constexpr int32_t kRoutingDraftField = 136;

}  // namespace

int32_t DraftTransaction::ReadDays(const char *item) {
    double days = 0;
    uint32_t length = sizeof days;
    uint32_t wanted = ZKTYPE_NUMBER;
    if (ZKItemFetch(draftDoc, item, nullptr, &length, &wanted, &days) != 0) return 0;
    if (!std::isfinite(days)) return 0;
    days = std::trunc(days);
    // A day count from the document is kept within what a date can be moved by.
    constexpr double kLimit = 1000000;
    if (days > kLimit) return static_cast<int32_t>(kLimit);
    if (days < -kLimit) return static_cast<int32_t>(-kLimit);
    return static_cast<int32_t>(days);
}

void DraftTransaction::CheckTurn(const std::string &actingUser, int32_t invalid) {
    // The request acts for the one who saved it: nobody completes another's turn.
    if (!IsRequester(actingUser)) throw MessageFailure{invalid};
    TextList current;
    if (routing() == kRoutingSerial) {
        // Read as a list whatever its stored type: a form may keep one name as a text.
        uint32_t wanted = ZKTYPE_TEXT_LIST;
        uint32_t length = current.size();
        StatusThrowZK(ZKItemFetch(draftDoc, items.current, nullptr, &length, &wanted,
                                  current.data()),
                      MSG_CANNOT_GET_FIELD, items.current);
        if (current.count() == 0 || current.entry(1) != actingUser) throw MessageFailure{invalid};
    } else if (routing() == kRoutingParallel) {
        const uint32_t n = ReadList(draftDoc, items.current, current, false, 0);
        if (n >= 1 && !current.contains(actingUser)) throw MessageFailure{invalid};
    } else {
        throw MessageFailure{kMsgIllegalRouting};
    }
}

bool DraftTransaction::AdvanceRouting(std::string &actingUser, int32_t daysAllowed) {
    AppendEntry(draftDoc, items.previous, actingUser);
    if (routing() == kRoutingSerial) {
        TextList future;
        const uint32_t n = ReadList(draftDoc, items.future, future, true, 0);
        // An empty name is nobody: a list kept empty by a form holds one empty entry, and
        // making it current would leave the workflow waiting for no one.
        uint32_t next = 1;
        while (next <= n && future.entry(next).empty()) ++next;
        bool finished = false;
        if (next <= n) {
            actingUser = future.entry(next);
            for (uint32_t i = next + 1; i <= n; ++i) {
                AppendEntry(draftDoc, items.future, future.entry(i));
            }
            PutSingleList(draftDoc, items.current, actingUser, kAuthorItemFlags);
        } else {
            ClearList(draftDoc, items.current, kAuthorItemFlags);
            finished = true;
        }
        UpdateDueDate(daysAllowed);
        return finished;
    }
    TextList current;
    const uint32_t n = ReadList(draftDoc, items.current, current, true, kAuthorItemFlags);
    if (n < 2) return true;
    for (uint32_t i = 1; i <= n; ++i) {
        const std::string entry = current.entry(i);
        if (!entry.empty() && entry != actingUser) AppendEntry(draftDoc, items.current, entry);
    }
    return false;
}

void DraftTransaction::UpdateDueDate(int32_t daysAllowed) {
    std::string expiry;
    if (FetchTextItem(draftDoc, items.expNotify, expiry) != 0 || expiry.empty()) return;
    ZKDATETIME due{};
    ZKDatetimeGetCurrent(&due);
    ZKTIMEPARTS amounts{};
    amounts.day = daysAllowed;
    StatusThrowZK(ZKDatetimeAdjust(&amounts, &due), kMsgDueDate, items.time);
    if (ZKItemGetInfo(draftDoc, items.dueDate, nullptr, nullptr, nullptr) != 0) return;
    StatusThrowZK(ZKItemPut(draftDoc, items.dueDate, ZKTYPE_DATETIME, sizeof due, ZKTYPE_DATETIME,
                            &due, 0),
                  kRoutingDraftField, items.dueDate);
}

void DraftTransaction::RebuildLists(const char *requestList, const char *mailType) {
    TextList names;
    const uint32_t n = ReadList(hDoc, requestList, names, false, 0);
    TextList old;
    std::string previousCurrent;
    const bool serial = routing() == kRoutingSerial;
    const bool parallel = routing() == kRoutingParallel;
    if (serial) {
        ClearList(draftDoc, items.future, 0);
        ReadList(draftDoc, items.current, old, true, 0);
        previousCurrent = old.entry(1);
    } else if (parallel) {
        ReadList(draftDoc, items.current, old, true, 0);
    } else {
        return;  // an unknown routing leaves the lists as they are
    }
    for (uint32_t i = 1; i <= n; ++i) {
        const std::string name = names.entry(i);
        if (serial && i == 1) {
            PutSingleList(draftDoc, items.current, name, 0);
            if (name != previousCurrent) {
                mailRecipient = name;
                SendMail(mailType, "");
            }
        } else {
            AppendEntry(draftDoc, serial ? items.future : items.current, name);
        }
    }
    if (!parallel) return;
    // Those who were not current before are told, from the end of the new list.
    for (uint32_t k = n; k >= 1; --k) {
        const std::string name = names.entry(k);
        if (name.empty() || old.contains(name)) continue;
        mailRecipient = name;
        SendMail(mailType, "");
    }
}

void DraftTransaction::CancelWorkflow(const char *const *routingItems, std::size_t count,
                                      const char *phrase) {
    std::string previousState;
    StatusThrowZK(FetchTextItem(draftDoc, "LCPrevState", previousState), MSG_CANNOT_GET_FIELD,
                  "LCPrevState");
    PutText(draftDoc, "LCSTATE", previousState, 0);
    if (statusDocMissing == 0) {
        DeleteStatusDoc();
    } else {
        GenerateUpdateStatusTrans(statusDocServer, libraryReplicaIdText, docId, "DeleteStatus");
    }
    for (std::size_t i = 0; i < count; ++i) ZKItemDelete(draftDoc, routingItems[i]);
    UpdateActivityLog(phrase);
}
