// AddinTransMgmt: the base of every transaction class.
//
// A transaction is a document of the transaction database that asks this server to do one piece
// of work. Create (the factory) opens a pending document, keeps it only when it is meant for this
// server and makes the object of the class its TransType names (see trans_registry.h). The
// object's constructor reads the items of its type; Process does the work and ends every path
// with LogTransSuccess or one LogTransFail, which record the outcome in the document and close it
// exactly once. The pass then deletes the object.
//
// What a transaction class provides:
// - a constructor (database, note id, document) or, where kTransTypes says so, (database, note
//   id, document, this server's name). It calls the base constructor, copies the server name
//   into `serverName`, and reads its items (every fetch bounded by its buffer: see
//   trans_items.h). A failure while reading is recorded at once with the matching LogTransFail
//   and sets `constructionFailed`; the pass then skips Process. A failure it does not catch
//   leaves the constructor: Create returns null and the document stays as it was.
// - Process: the work, catching every failure kind (LibraryFailure, MessageFailure,
//   PlatformFailure; see avutil/failures.h) and recording it with LogTransFail; RecordFailures
//   does that around a piece of work. A transaction just forwarded to the master server records
//   no outcome.
// - a destructor that frees what the class owns (`entries`, for example).
#ifndef AVMTRAN_TADDIN_ADDIN_TRANS_MGMT_H
#define AVMTRAN_TADDIN_ADDIN_TRANS_MGMT_H

#include <cstdint>

#include "avutil/failures.h"
#include "zkbase.h"

class AddinTransMgmt {
public:
    // Leaves the handles 0 and the texts empty.
    AddinTransMgmt();
    // Keeps the three handles; `constructionFailed` is clear.
    AddinTransMgmt(ZKHANDLE database, uint32_t noteId, ZKHANDLE document);
    // Releases nothing: the document is closed by LogTransSuccess or LogTransFail.
    virtual ~AddinTransMgmt();

    AddinTransMgmt(const AddinTransMgmt &) = delete;
    AddinTransMgmt &operator=(const AddinTransMgmt &) = delete;

    // Carries the transaction out. The base's does nothing and returns 1.
    virtual int32_t Process();

    // Opens the document `noteId` of the transaction database and makes the object of its type's
    // class, or returns null: a document meant for another server, a type whose class is not
    // built yet (both stay pending, unchanged), a document that cannot be read or whose
    // constructor let a failure escape (unchanged, met again in the next pass), or an unknown
    // TransType (recorded "Failed" with message 34 and signed). Raises nothing.
    static AddinTransMgmt *Create(ZKHANDLE database, uint32_t noteId);

    // Empties serverName, masterServer, homeLibraryPath, homeServer, isForwarded,
    // lastUpdatedBy, msgBuffer and logFieldName.
    void AddinTransMgmtInit();
    // Copies `text` into msgBuffer, cut to its size on a character boundary.
    void LoadMsgBuffer(const char *text);
    void MsgBufferInit();
    // ZKFAIL_ADDIN_TERM when the server asks the task to stop, else 0.
    uint32_t Progress();

    // Records success: with AVMTransSaveOnSuccess, Status "Success" and TimeProcessed, saved;
    // without it the document is deleted. Closes the document. Returns the last call's status.
    uint32_t LogTransSuccess();
    // Record a failure: the failure's text is appended to ErrorMessage ("; " between texts), the
    // Status becomes "FailedRetry" when AllowRetry is exactly "YES" (never for a refused request,
    // messages 37 and 117), else "Failed", with TimeProcessed; saved and closed. The document is
    // signed only when the request passed CheckSecurity in this run (securityPassed), so that
    // the retry pass can tell the task's own records. Returns the close's status.
    uint32_t LogTransFail(uint16_t platformStatus);
    uint32_t LogTransFail(uint32_t libraryStatus);
    uint32_t LogTransFail(int32_t messageId);

    // Security checks and forwarding to the master server (security_checks.cpp, forwarding.cpp).
    // CheckSecurity authenticates the request and records its requester (see `requester`).
    int32_t CheckSecurity();
    int32_t VerifyLastSigner(const char *signer);
    int32_t LookupName(const char *name);
    int32_t VerifyLastUpdated(const char *name);
    int32_t VerifyLastUpdated(uint16_t accessLevel, ZKHANDLE database, uint32_t unused);
    int32_t GetMasterServer(ZKHANDLE libraryDatabase);
    // 1 when the transaction was forwarded: the document is then saved, signed and closed (hDoc
    // is 0) and the caller records no outcome. 0 when this server is the master.
    int32_t ForwardTransaction(ZKHANDLE libraryDatabase);
    // The rights check every class makes after CheckSecurity: raises message 37 unless the
    // requester is a server or has at least `accessLevel` in the database's access control list.
    void CheckRequesterRights(uint16_t accessLevel, ZKHANDLE database);

    // Activity log (activity_log.cpp), agent runs and item lists (agent_runs.cpp).
    void LogEntries(ZKHANDLE document);
    // The line prefix ("date time zone:  ") into `text` of at least 84 bytes.
    void FormatActivityEntry(char *text);
    void GetCurrentLogField(ZKHANDLE document);
    void PreventLogOverflow(ZKHANDLE document);
    void ArchiveActivityLog(ZKHANDLE document);
    int32_t RunAgent(const char *databasePath, ZKHANDLE document, const char *agentName,
                     int32_t checkOutput);
    // The item as a text list in `buffer` of `bufferSize` bytes; returns its entry count.
    uint32_t GetTextList(ZKHANDLE document, const char *itemName, char *buffer,
                         uint32_t bufferSize, int32_t reset, uint32_t itemFlags);

    ZKHANDLE hDoc = 0;
    ZKHANDLE hTransDb = 0;
    uint32_t noteId = 0;
    char lastUpdater[256] = "";
    char serverName[128] = "";
    char masterServer[128] = "";
    char homeLibraryPath[256] = "";
    char homeServer[128] = "";
    char isForwarded[2] = "";
    char lastUpdatedBy[128] = "";
    int32_t entriesIsList = 0;
    void *entries = nullptr;
    char msgBuffer[512] = "";
    char logFieldName[32] = "";
    double logNumber = 0;
    int32_t constructionFailed = 0;
    // Set by CheckSecurity when the request passed; a failure is signed only then.
    int32_t securityPassed = 0;
    // Set by CheckSecurity: 1 when the last updater is a server (a forward or a follow-up).
    int32_t lastUpdaterIsServer = 0;
    // The person the transaction acts for, set by CheckSecurity: the last updater when that is
    // not a server, else the LastUpdatedBy a server recorded, else the server itself. Every name
    // the classes write and every rights check uses it.
    char requester[256] = "";

protected:
    // Runs `work`; a failure of any of the three kinds it raises is recorded with the matching
    // LogTransFail. Returns 1 when `work` finished, 0 when a failure was recorded.
    template <class Work>
    int32_t RecordFailures(Work &&work) {
        try {
            work();
            return 1;
        } catch (const LibraryFailure &failure) {
            LogTransFail(failure.status);
        } catch (const MessageFailure &failure) {
            LogTransFail(failure.id);
        } catch (const PlatformFailure &failure) {
            LogTransFail(failure.status);
        }
        return 0;
    }

private:
    uint32_t recordFailure(const char *failureText, bool retryable);
};

#endif
