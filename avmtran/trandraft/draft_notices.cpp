// What a draft transaction tells people: the draft's activity log and notification mail.
//
// Mail is asked for with a mail request document in the draft database (UserName, mailtype,
// Recipients, DocUnID, message), handed to the database's agent "TRANSENDMAIL", which composes
// and sends the mail. A mail that cannot be asked for never fails the transaction: the failing
// step has shown its message on the console.
#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "trandraft/draft_transaction.h"
#include "zkdocument.h"
#include "zkuser.h"

namespace {

constexpr int32_t kMsgMailRequest = 58;
constexpr const char *kMailAgent = "TRANSENDMAIL";

}  // namespace

void DraftTransaction::UpdateActivityLog(const char *phrase) {
    char abbreviated[ZKMAXLEN_USER_NAME] = "";
    std::string name = requester;
    if (ZKUserConvertName(ZKUSERCONVERT_ABBREVIATE, requester, nullptr, abbreviated, nullptr) ==
        0) {
        name = abbreviated;
    }
    LogDraftEntry(std::string(phrase) + name);
}

void DraftTransaction::LogDraftEntry(const std::string &text) {
    MsgBufferInit();
    LoadMsgBuffer(text.c_str());
    entriesIsList = 0;
    entries = nullptr;
    LogEntries(draftDoc);
}

void DraftTransaction::SendMail(const char *mailType, const std::string &userName,
                                bool recipientsBeforeType) {
    ZKHANDLE request = 0;
    bool asked = false;
    try {
        StatusThrowZK(ZKDocumentCreate(draftDb, 0, &request), kMsgMailRequest,
                      "An error occured creating a new document");
        PutText(request, "UserName", userName, 0);
        if (recipientsBeforeType) {
            PutText(request, "Recipients", mailRecipient, 0);
            PutText(request, "mailtype", mailType, 0);
        } else {
            PutText(request, "mailtype", mailType, 0);
            PutText(request, "Recipients", mailRecipient, 0);
        }
        PutText(request, "DocUnID", draftUnid, 0);
        PutText(request, "message", "", 0);
        RunAgent(draftPath, request, kMailAgent, 0);
        asked = true;
    } catch (const LibraryFailure &) {
    } catch (const MessageFailure &) {
    } catch (const PlatformFailure &) {
    }
    // A request written only in part is not kept in the draft database.
    if (request != 0) ZKDocumentClose(request, asked ? 0 : ZKDOCWRITEF_DISCARD_CHANGES);
}
