// GenericAddin: the transaction manager's task. AddInMain (addin_main.cpp) makes the one
// instance, initialises it, runs passes over "PendingTransactions" until the server asks the task
// to stop, and terminates it.
#ifndef AVMTRAN_TADDIN_GENERIC_ADDIN_H
#define AVMTRAN_TADDIN_GENERIC_ADDIN_H

#include <cstdint>

#include "vantra/vaddin.h"
#include "vantra/vmq.h"
#include "zkbase.h"

// The queue whose holder is the one running task of this server.
inline constexpr const char *kTransMgrQueueName = "MQ$AVMTransMgr";

// The polling interval, in seconds, when AVMTransPollingInterval is not set.
inline constexpr int32_t kDefaultPollingSeconds = 60;

class GenericAddin {
public:
    // Loads the task's texts and makes its status line the task's default line.
    explicit GenericAddin(VHMODULE module);
    GenericAddin(const GenericAddin &) = delete;
    GenericAddin &operator=(const GenericAddin &) = delete;

    // Refuses a second task on this server (message 87), initialises the library and reads the
    // settings. 0 on success.
    uint32_t AddInInit();
    // Reads the six AVMTrans settings, opens the transaction database and finds its two views.
    // 0 on success, else a 16-bit status or a message id (after writing message 8).
    uint32_t GetINIFileSettings();
    // One pass over "PendingTransactions": 0, or ZKFAIL_ADDIN_TERM after a library failure that
    // ends the task.
    uint32_t AddInMainLoop();
    // One retry pass over "FailedRetryTransactions".
    void ProcessRetry();
    // Closes what start-up opened; returns 0.
    uint32_t AddInTerm();

    VHMODULE hModule = 0;
    char taskName[64] = "";
    int32_t pollingMs = 0;
    int32_t retryReload = 0;      // passes from one retry pass to the next; 0: never
    int32_t retryCountdown = 0;   // passes left until the next retry pass
    ZKHANDLE hDb = 0;
    ZKHANDLE hPendingIndex = 0;
    ZKHANDLE hRetryIndex = 0;
    uint32_t pendingViewId = 0;
    uint32_t retryViewId = 0;
    int32_t saveOnSuccess = 0;
    int32_t showStatus = 0;
    VHSTATUSLINE hStatusLine = 0;
    VHMQUEUE hQueue = 0;
    int32_t queueNotHeld = 0;     // 1: this instance holds no handle of the queue
    int32_t retryFailCount = 0;   // retries of one retryable failure; 0: unlimited
    char statusPending[33] = "";
    char statusFailedRetry[33] = "";
    char statusFailed[33] = "";
};

// The task object, from its construction to the end of AddInMain; null outside.
extern GenericAddin *Addin;

#endif
