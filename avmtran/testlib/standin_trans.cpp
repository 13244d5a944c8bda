// The stand-in transaction class of the task's tests.
#include "testlib/standin_trans.h"

#include <csignal>
#include <string>

#include "avutil/failures.h"
#include "taddin/trans_items.h"
#include "zkconst.h"

// Carries out a request by reading two of its items and recording the outcome they ask for, so a
// test picks the result through the request alone.
std::vector<uint32_t> StandInTrans::processed;

StandInTrans::StandInTrans(ZKHANDLE database, uint32_t noteId, ZKHANDLE document)
    : AddinTransMgmt(database, noteId, document) {}

int32_t StandInTrans::Process() {
    // Noted before the action is chosen, so a request that throws is counted too.
    processed.push_back(noteId);
    char action[32] = "";
    FetchTextItem(hDoc, "StandInAction", action, sizeof action);
    const std::string what = action;
    char secure[4] = "";
    FetchTextItem(hDoc, "StandInSecure", secure, sizeof secure);
    securityPassed = std::string(secure) == "1";
    if (what == "fail-message") {
        // The argument's type, not its value, tells message, library and platform failures apart.
        LogTransFail(int32_t{39});
    } else if (what == "fail-library") {
        LogTransFail(uint32_t{ZKFAIL_NOT_FOUND});
    } else if (what == "fail-platform") {
        LogTransFail(uint16_t{0x0103});
    } else if (what == "escape") {
        throw LibraryFailure{ZKFAIL_NOT_FOUND};
    } else {
        // An empty or unlisted action also lands here and succeeds.
        if (what == "stop") std::raise(SIGTERM);
        LogTransSuccess();
    }
    return 1;
}
