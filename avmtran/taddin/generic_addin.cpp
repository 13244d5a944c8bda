// The task object: construction, start-up, settings and termination.
#include "taddin/generic_addin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "avutil/failures.h"
#include "avutil/message_table.h"
#include "avutil/status_output.h"
#include "avutil/text_utils.h"
#include "avzapi.h"
#include "vantra/vstatus.h"
#include "zkconst.h"
#include "zkcore.h"
#include "zkdatabase.h"
#include "zkdesign.h"
#include "zkindex.h"

GenericAddin *Addin = nullptr;

namespace {

// Passed to _ZKInit in AddInInit, ahead of the other library calls made there.
constexpr uint32_t kZelkonVersion = 0x45005;

// A settings value as the C library's decimal conversion reads it: empty or non-numeric text
// gives 0.
int64_t settingNumber(const char *value) {
    return std::strtoll(value, nullptr, 10);
}

// Negative values become 0 and values above INT32_MAX become INT32_MAX. A polling interval of
// 3000000 seconds gives 3000000000 ms, which is stored as 2147483647.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

bool settingIsYes(const char *value) {
    return StringCompareNoCase(value, "Yes") == 0;
}

#if defined(_WIN32)
// Raised by the constructor when the message library cannot be loaded.
struct NoMessageLibrary {};
#endif

// strncpy writes no NUL when the text fills the space it is given, so the last byte is set by
// hand. A 33-byte status field thus keeps at most 32 characters. `size` must be at least 1.
void copyMessage(char *field, std::size_t size, int32_t id) {
    std::strncpy(field, MessageText(id), size - 1);
    field[size - 1] = '\0';
}

}  // namespace

GenericAddin::GenericAddin(VHMODULE module) : hModule(module) {
#if defined(_WIN32)
    // The Windows build has its texts in the message library alone: without it there is no task.
    if (AddinResMgmt::GetResHandle() == 0) throw NoMessageLibrary{};
#endif
    copyMessage(taskName, sizeof taskName, MSG_TASK_NAME);
    copyMessage(statusPending, sizeof statusPending, MSG_STATUS_PENDING);
    copyMessage(statusFailedRetry, sizeof statusFailedRetry, MSG_STATUS_FAILED_RETRY);
    copyMessage(statusFailed, sizeof statusFailed, MSG_STATUS_FAILED);

    // The default line is asked for before it is deleted, and taskName must already be filled
    // because the new line is created with it.
    VHSTATUSLINE defaultLine = 0;
    AddInQueryDefaults(&hModule, &defaultLine);
    AddInDeleteStatusLine(defaultLine);
    hStatusLine = AddInCreateStatusLine(taskName);
    AddInSetDefaults(hModule, hStatusLine);
}

uint32_t GenericAddin::AddInInit() {
    // Stays 0 when the first MQOpen succeeds: the queue is another task's, but this instance then
    // holds a handle of it, which AddInTerm closes.
    queueNotHeld = 0;
    if (MQOpen(kTransMgrQueueName, 0, &hQueue) == VNOERROR) {
        WriteStatus(MSG_ANOTHER_INSTANCE, 1);
        return ZKFAIL_ADDIN_TERM;
    }
    VSTATUS queueStatus = MQCreate(kTransMgrQueueName, 1, 0);
    if (queueStatus == VERR_MQ_EXISTS) {
        // Another task created the queue between the look and the create: it is the one task.
        queueNotHeld = 1;
        WriteStatus(MSG_ANOTHER_INSTANCE, 1);
        return ZKFAIL_ADDIN_TERM;
    }
    // Failing to create the queue for another reason is reported but does not stop start-up. The
    // task runs on with queueNotHeld set to 1.
    if (queueStatus != VNOERROR) {
        WriteStatus(MSG_QUEUE_NOT_STARTED, 1);
    } else {
        // Creating the queue yields no handle, so it is opened as well; AddInTerm needs that
        // handle for MQClose.
        queueStatus = MQOpen(kTransMgrQueueName, 0, &hQueue);
    }
    if (queueStatus != VNOERROR) queueNotHeld = 1;

    // Must precede GetINIFileSettings, which reads settings and opens the database through the
    // library.
    const ZKSTATUS initialised = _ZKInit(kZelkonVersion, ZKINITF_NO_KVAPI, 0, nullptr);
    if (initialised != 0) return initialised;

    const uint32_t settings = GetINIFileSettings();
    if (settings != 0) return settings & 0xFFFF;

    WriteStatus(MSG_INITIALIZATION_COMPLETE, 1);
    // showStatus was set by GetINIFileSettings, so this line depends on the user's setting while
    // the one above is written regardless.
    WriteStatus(MSG_IDLE, showStatus);
    return 0;
}

uint32_t GenericAddin::GetINIFileSettings() {
    char value[151] = "";
    try {
        int64_t pollingSeconds = kDefaultPollingSeconds;
        if (ZKGetEnvironmentString("AVMTransPollingInterval", 150, value) == 0) {
            pollingSeconds = std::max<int64_t>(settingNumber(value), 0);
        }
        pollingMs = clampToInt32(pollingSeconds * 1000);

        // Without the setting this 0 remains, and AddInMainLoop then skips the retry countdown
        // altogether.
        retryReload = 0;
        if (ZKGetEnvironmentString("AVMTransRetryInterval", 150, value) == 0) {
            retryReload = clampToInt32(pollingSeconds * std::max<int64_t>(settingNumber(value), 0));
        }
        retryCountdown = retryReload;

        retryFailCount = 0;
        if (ZKGetEnvironmentString("AVMTransRetryFailCount", 150, value) == 0) {
            retryFailCount = clampToInt32(settingNumber(value));
        }
        // The lookup result is tested first because `value` is shared: after a failed lookup it
        // may still hold an earlier setting's text.
        saveOnSuccess = ZKGetEnvironmentString("AVMTransSaveOnSuccess", 150, value) == 0 &&
                        settingIsYes(value);
        showStatus = ZKGetEnvironmentString("AVMTransShowStatus", 150, value) == 0 &&
                     settingIsYes(value);

        StatusThrowZK(ZKGetEnvironmentString("AVMTransDB", 150, value), MSG_NO_TRANS_DB_SETTING,
                      "AVMTransDB");
        StatusThrowZK(ZKDatabaseOpen("", value, 0, &hDb), MSG_CANNOT_OPEN_TRANS_DB, value);
        const uint32_t strictBindingOff = 0;
        ZKDatabaseSetProperty(hDb, 3, &strictBindingOff);

        pendingViewId = ZKViewLocateByName(hDb, "PendingTransactions");
        if (pendingViewId == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
        retryViewId = ZKViewLocateByName(hDb, "FailedRetryTransactions");
        if (retryViewId == 0) throw LibraryFailure{ZKFAIL_NOT_FOUND};
        return 0;
    } catch (const LibraryFailure &) {
        // A missing view and a LibraryFailure from the calls above end alike, with this text and
        // the same 16-bit status.
        WriteStatusStr(MessageText(MSG_CANNOT_OPEN_INDEX), 1);
        return ZKFAIL_NOT_FOUND & 0xFFFF;
    } catch (const MessageFailure &failure) {
        return static_cast<uint32_t>(failure.id);
    }
}

uint32_t GenericAddin::AddInTerm() {
    // A pass that ends in a library failure returns with its index open, so it is closed here.
    // Index, database and library go in that order, since the later ones carry the earlier.
    ZKIndexClose(hPendingIndex);
    hPendingIndex = 0;
    ZKDatabaseClose(hDb, ZKDBCLOSEF_SAVE_DOCS);
    hDb = 0;
    ZKTerm(ZKTERMF_NO_KVAPI);
    AddinResMgmt::ReleaseResHandle();
    if (queueNotHeld == 0) MQClose(hQueue, 0);
    hQueue = 0;
    return 0;
}
