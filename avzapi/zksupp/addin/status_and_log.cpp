// The add-in task's status line, log messages, stop request and yield.
#include <cstdlib>
#include <cstring>

#include "vantra/vaddin.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/addin/addin_host.h"
#include "zksupp/addin/addin_state.h"

namespace {

// An error text appended to a log message holds at most this many characters.
constexpr std::size_t kErrorTextMax = ZKMAXLEN_ERROR - 1;

// Gives the session its own status line, labelled with its task name, in place of the task's
// default line. False when the platform gives no line.
bool createStatusLine(SESSION *session) {
    VHMODULE module = 0;
    VHSTATUSLINE defaultLine = 0;
    AddInQueryDefaults(&module, &defaultLine);
    if (defaultLine != 0) AddInDeleteStatusLine(defaultLine);
    const VHSTATUSLINE line = AddInCreateStatusLine(session->addinTaskName);
    if (line == 0) return false;
    session->statusLine = line;
    AddInSetDefaults(module, line);
    return true;
}

}  // namespace

extern "C" {

void ZKIAddinReleaseStatusLine(SESSION *session) {
    if (session->statusLine != 0) AddInDeleteStatusLine(session->statusLine);
    session->statusLine = 0;
}

uint32_t ZKAddinSetStatus(const char *text, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if ((flags & ZKADDINSTATF_HIDE) != 0) {
            ZKIAddinReleaseStatusLine(session);
            return ZKSUCCESS;
        }
        if (session->statusLine == 0 && !createStatusLine(session))
            return ZKError(ZKFAIL_DATA_UNAVAIL);
        AddInSetStatusText(text != nullptr ? text : "");
        return ZKSUCCESS;
    });
}

uint32_t ZKAddinLogMessage(const char *text, uint32_t flags) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (ZKISessPoolGetCurrentSess(pgSessPool, &session) != ZKSUCCESS) return ZKFAIL_NOT_INIT;
        // The previous call's error is taken before this call clears it.
        const uint32_t previous = session->lastError;
        char errorText[ZKMAXLEN_ERROR] = {};
        if (previous != 0) {
            const std::size_t length = strnlen(session->lastErrorText, kErrorTextMax);
            std::memcpy(errorText, session->lastErrorText, length);
        }
        session->lastError = 0;
        if (text != nullptr && text[0] == '\0') text = nullptr;
        const bool append = (flags & ZKADDINLOGF_APPEND_ERROR) != 0 && previous != 0;
        if (text == nullptr && !append) return ZKError(ZKFAIL_NO_ACTION);
        if (!append) {
            AddInLogErrorText(text, VNOERROR, nullptr);
            return ZKSUCCESS;
        }
        if (text == nullptr) {
            AddInLogErrorText(errorText, VNOERROR, nullptr);
            return ZKSUCCESS;
        }
        // "text:error text", in the session's scratch area when it fits there.
        const std::size_t textLength = std::strlen(text);
        const std::size_t errorLength = std::strlen(errorText);
        const std::size_t size = textLength + 1 + errorLength + 1;
        char *message = size <= sizeof session->scratch ? session->scratch
                                                        : static_cast<char *>(std::malloc(size));
        if (message == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
        std::memcpy(message, text, textLength);
        message[textLength] = ':';
        std::memcpy(message + textLength + 1, errorText, errorLength + 1);
        AddInLogErrorText(message, VNOERROR, nullptr);
        if (message != session->scratch) std::free(message);
        return ZKSUCCESS;
    });
}

uint32_t ZKAddinShouldTerminate(void) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        // Answered, not reported: a stop request is no failure of this call.
        return ZKIAddinHost()->stopRequested() ? ZKFAIL_ADDIN_TERM : ZKSUCCESS;
    });
}

uint32_t ZKAddinYield(uint32_t milliseconds) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        return VantraYield(milliseconds) != 0 ? ZKError(ZKFAIL_ADDIN_TERM) : ZKSUCCESS;
    });
}

}  // extern "C"
