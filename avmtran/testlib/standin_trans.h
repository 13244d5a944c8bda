// A stand-in transaction class for the tests of the task: what its Process does is read from
// the request's item "StandInAction", so one class serves the tests in the test's process and
// the task started as a program of its own.
//   "" or "succeed"   LogTransSuccess
//   "fail-message"    LogTransFail with message 39
//   "fail-library"    LogTransFail with ZKFAIL_NOT_FOUND
//   "fail-platform"   LogTransFail with platform status 0x0103
// With "StandInSecure" = "1" the request counts as one that passed the security check.
//   "stop"            asks the task to stop (as the server host does), then LogTransSuccess
//   "escape"          raises a library failure out of Process, recording nothing
#ifndef AVMTRAN_TESTLIB_STANDIN_TRANS_H
#define AVMTRAN_TESTLIB_STANDIN_TRANS_H

#include <cstdint>
#include <vector>

#include "taddin/addin_trans_mgmt.h"

class StandInTrans : public AddinTransMgmt {
public:
    StandInTrans(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    int32_t Process() override;

    // The note ids handed to Process in this process, in order.
    static std::vector<uint32_t> processed;
};

#endif
