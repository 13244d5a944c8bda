// Finding the master server of a library and handing a transaction over to it.
//
// Every library database lists the servers that carry it in the view "ServerProfileInfo"; the
// profile whose IsMaster is "1" names the master. Work that only the master may do is forwarded:
// the transaction document gets the master's name in IntendedServer, is signed by this server
// and saved, and reaches the master by replication of the transaction database.
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "taddin/addin_trans_mgmt.h"
#include "taddin/trans_items.h"
#include "zkconst.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkdocument.h"
#include "zkindex.h"

namespace {

constexpr int32_t kMsgMasterUnknown = 51;
constexpr int32_t kMsgForwardSaveFailed = 50;
constexpr const char *kProfilesView = "ServerProfileInfo";

// Closes the profile walk's index and document on every path.
struct ProfileWalk {
    ZKHANDLE index = 0;
    ZKHANDLE profile = 0;
    ~ProfileWalk() {
        if (profile != 0) ZKDocumentClose(profile, ZKDOCWRITEF_DISCARD_CHANGES);
        if (index != 0) ZKIndexClose(index);
    }
    void closeProfile() {
        ZKDocumentClose(profile, ZKDOCWRITEF_DISCARD_CHANGES);
        profile = 0;
    }
};

}  // namespace

int32_t AddinTransMgmt::GetMasterServer(ZKHANDLE libraryDatabase) {
    masterServer[0] = '\0';
    homeLibraryPath[0] = '\0';
    homeServer[0] = '\0';
    {
        ProfileWalk walk;
        StatusThrowZK(ZKIndexOpen(libraryDatabase, &walk.index), kMsgMasterUnknown, kProfilesView);
        const uint32_t view = ZKViewLocateByName(libraryDatabase, kProfilesView);
        StatusThrowZK(view == 0 ? ZKFAIL_NO_VIEW : 0, kMsgMasterUnknown, kProfilesView);
        StatusThrowZK(ZKIndexOpenViewFolder(walk.index, 0, view, ZKOPENVIEWF_FORCE_REBUILD),
                      kMsgMasterUnknown, kProfilesView);
        // The index stands before its first entry: each step forward reads the next profile.
        for (;;) {
            uint32_t noteId = 0;
            const ZKSTATUS moved = ZKIndexNavigate(walk.index, ZKNAV_NEXT, 0, &noteId, nullptr);
            if (moved == ZKFAIL_END_OF_DATA) break;
            StatusThrowZK(moved, kMsgMasterUnknown, kProfilesView);
            StatusThrowZK(ZKDocumentOpen(libraryDatabase, noteId, 0, &walk.profile),
                          kMsgMasterUnknown, kProfilesView);
            char isMaster[128] = "";
            FetchTextItemOrRaise(walk.profile, "IsMaster", isMaster, sizeof isMaster,
                                 MSG_CANNOT_GET_FIELD);
            if (std::strcmp(isMaster, "1") == 0) {
                FetchTextItemOrRaise(walk.profile, "Server", masterServer, sizeof masterServer,
                                     MSG_CANNOT_GET_FIELD);
                FetchTextItemOrRaise(walk.profile, "HomeLibraryPath", homeLibraryPath,
                                     sizeof homeLibraryPath, MSG_CANNOT_GET_FIELD);
                FetchTextItemOrRaise(walk.profile, "HomeServer", homeServer, sizeof homeServer,
                                     MSG_CANNOT_GET_FIELD);
                walk.closeProfile();
                break;
            }
            walk.closeProfile();
        }
    }
    StatusThrowId(masterServer[0] == '\0' ? 1 : 0, kMsgMasterUnknown);
    return 1;
}

int32_t AddinTransMgmt::ForwardTransaction(ZKHANDLE libraryDatabase) {
    // The task signs what it forwards, so it forwards only a request it has authenticated.
    if (securityPassed == 0) CheckSecurity();
    GetMasterServer(libraryDatabase);
    char thisServer[257] = "";
    const char *self = serverName;
    if (self[0] == '\0') {
        StatusThrowZK(GetThisServerName(thisServer), MSG_CANNOT_VERIFY_SERVER, thisServer);
        self = thisServer;
    }
    if (NamesMatch(masterServer, self)) return 0;

    // A request that reaches this server from a person is forwarded for the first time: the
    // requester goes with it. One another server forwarded (or made) keeps what that recorded.
    if (lastUpdaterIsServer == 0) {
        StatusThrowZK(PutTextItem(hDoc, "LastUpdatedBy", requester), MSG_SETTING_FIELD_FAILED,
                      "LastUpdatedBy");
        StatusThrowZK(PutTextItem(hDoc, "IsForwarded", "1"), MSG_SETTING_FIELD_FAILED,
                      "IsForwarded");
    }
    StatusThrowZK(PutTextItem(hDoc, "IntendedServer", masterServer), MSG_SETTING_FIELD_FAILED,
                  "IntendedServer");
    SignTransDocument(hDoc);
    StatusThrowZK(ZKDocumentSave(hDoc, ZKDOCWRITEF_FORCE_OVERWRITE), kMsgForwardSaveFailed,
                  "An error occurred closing the document or database");
    // Saved as it goes to the master: nothing is left to record here.
    ZKDocumentClose(hDoc, ZKDOCWRITEF_DISCARD_CHANGES);
    hDoc = 0;
    return 1;
}
