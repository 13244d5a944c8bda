// The error convention: every failure of a call is reported once through ZKError into the
// calling thread's session, which keeps the call's first error with its text and severity and
// hands them to whatever the caller registered.
#include <cstring>

#include "vantra/vruntime.h"
#include "zksess/call_boundary.h"
#include "zksess/session.h"
#include "zksupp/error.h"
#include "zksupp/errtable.h"

namespace {

constexpr uint32_t kTextMax = ZKMAXLEN_ERROR - 1;
// Severity of a platform status that has a text.
constexpr uint32_t kPlatformSeverity = 5;

// The result of the pool call is not looked at: the pointer starts as null, and callers test for
// null to learn that the thread has no session.
SESSION *currentSession() {
    SESSION *session = nullptr;
    ZKISessPoolGetCurrentSess(pgSessPool, &session);
    return session;
}

// Copies at most kTextMax characters and a NUL.
uint32_t copyText(char *to, const char *from) {
    // The scan stops after kTextMax characters, so `from` may lack a NUL within that range; `to`
    // needs room for ZKMAXLEN_ERROR bytes in the longest case.
    std::size_t length = strnlen(from, kTextMax);
    std::memcpy(to, from, length);
    to[length] = '\0';
    return static_cast<uint32_t>(length);
}

// Finds the text and severity of a status that has just become the session's last error.
void describe(SESSION *session, uint32_t status) {
    char *text = session->lastErrorText;
    // The ZKAPI_ERROR bit decides where the text comes from: the library's own table when it is
    // set, the platform's messages when it is clear.
    if ((status & ZKAPI_ERROR) != 0) {
        // The formula error's text was written by its reporter.
        if (status != ZKFAIL_INVALID_FORMULA) {
            // VantraLoadString leaves the buffer alone when it has no row for the status, so the
            // text of an older error would survive without this.
            text[0] = '\0';
            VantraLoadString(status, text, ZKMAXLEN_ERROR);
        }
        uint32_t severity = 0;
        // Severity is looked up once a text was found; otherwise lastSeverity stays as it was.
        if (text[0] != '\0' && status != 0x8000FFFFu && ZKISeverityOf(status, &severity))
            session->lastSeverity = severity;
    } else {
        text[0] = '\0';
        if (OSLoadString(session->messageModule, static_cast<VSTATUS>(status), text,
                         ZKMAXLEN_ERROR) > 0)
            session->lastSeverity = kPlatformSeverity;
    }
}

void deliver(const SESSION *session) {
    // The receivers are independent and a null one is skipped. The procedure comes last so that it
    // can already read the registered buffer, code and severity; its return value is ignored.
    if (session->registeredText != nullptr)
        copyText(session->registeredText, session->lastErrorText);
    if (session->registeredCode != nullptr) *session->registeredCode = session->lastError;
    if (session->registeredSeverity != nullptr)
        *session->registeredSeverity = session->lastSeverity;
    if (session->registeredProcedure != nullptr)
        session->registeredProcedure(session->lastError, session->lastSeverity,
                                     session->lastErrorText, session->registeredUserData);
}

}  // namespace

extern "C" {

uint32_t ZKError(uint32_t status) {
    return ZKIQuietBoundary([&]() -> uint32_t {
        SESSION *session = currentSession();
        if (session == nullptr) return status;
        // Each call clears the last error on entry, so a last error is this call's first.
        if (session->lastError != 0) return session->lastError;
        // A platform status is reduced to its error number before it is stored, so VERR_NOEXIST
        // with 0x4000 added is recorded as plain VERR_NOEXIST. If nothing is left after masking,
        // the next line treats it as success and records nothing.
        if ((status & ZKAPI_ERROR) == 0) status = (status & 0xFFFFu) & VERR_MASK;
        if (status == ZKSUCCESS) return ZKSUCCESS;
        // describe fills the text and severity that go with this code, and deliver reads all three
        // from the session, so the order of these steps matters.
        session->lastError = status;
        describe(session, status);
        deliver(session);
        return status;
    });
}

// Builds the message in place in lastErrorText and then reports through ZKError, where describe
// leaves the text of this one status untouched. `session` must not be null, and it should be the
// calling thread's, since ZKError looks the session up again.
uint32_t _VantraFormulaError(SESSION *session, uint32_t /*platformStatus*/, const char *text,
                             uint16_t errorLength) {
    // A call that already failed keeps its first error and that error's text.
    if (session->lastError != 0) return ZKError(ZKFAIL_INVALID_FORMULA);
    char *message = session->lastErrorText;
    message[0] = '\0';
    const uint32_t prefix = VantraLoadString(ZKFAIL_INVALID_FORMULA, message, ZKMAXLEN_ERROR);
    // Two quotes and the excerpt must fit after the prefix. "Formula error near " has 19
    // characters, which leaves 253 - 19 = 234 for the excerpt and makes 19 + 1 + 234 + 1 = 255 in
    // total, plus the NUL.
    const uint32_t room = prefix < 253 ? 253 - prefix : 0;
    std::size_t length = errorLength < room ? errorLength : room;
    if (text == nullptr) length = 0;
    // The excerpt ends at errorLength, at the room left or at the first NUL, whichever comes
    // first. A null text gives a pair of empty quotes.
    length = strnlen(text != nullptr ? text : "", length);
    char *end = message + prefix;
    *end++ = '\'';
    if (length > 0) std::memcpy(end, text, length);
    end += length;
    *end++ = '\'';
    *end = '\0';
    return ZKError(ZKFAIL_INVALID_FORMULA);
}

// Reports a status with the caller's own text instead of the table's. Without a session or a text,
// or when the call has already failed, it falls back to ZKError, which keeps the first error. It
// records into the session passed in, and stores the status as given, without ZKError's masking.
uint32_t ZKIErrorWithText(SESSION *session, uint32_t status, const char *text) {
    if (session == nullptr || session->lastError != 0 || text == nullptr) return ZKError(status);
    session->lastError = status;
    copyText(session->lastErrorText, text);
    uint32_t severity = 0;
    if (ZKISeverityOf(status, &severity)) session->lastSeverity = severity;
    deliver(session);
    return status;
}

// Reads the last error without clearing it, so it can be fetched repeatedly within a call. The
// result is the text's length without the NUL; `text`, if given, needs ZKMAXLEN_ERROR bytes.
uint32_t ZKErrorFetch(ZKSTATUS *code, uint32_t *severity, char *text) {
    return ZKIQuietValueBoundary([&]() -> uint32_t {
        SESSION *session = currentSession();
        if (session == nullptr) {
            if (code != nullptr) *code = ZKFAIL_NOT_INIT;
            return 0;
        }
        // Outputs are reset before the error is tested, so a caller whose call succeeded gets
        // zeros and an empty string, not old values.
        if (code != nullptr) *code = 0;
        if (severity != nullptr) *severity = 0;
        if (text != nullptr) text[0] = '\0';
        if (session->lastError == 0) return 0;
        if (code != nullptr) *code = session->lastError;
        if (severity != nullptr) *severity = session->lastSeverity;
        if (text == nullptr)
            return static_cast<uint32_t>(strnlen(session->lastErrorText, kTextMax));
        return copyText(text, session->lastErrorText);
    });
}

uint32_t ZKErrorGetInfo(ZKSTATUS code, uint32_t *severity, char *text) {
    return ZKIQuietValueBoundary([&]() -> uint32_t {
        SESSION *session = currentSession();
        if (session == nullptr) return 0;
        if (severity != nullptr) *severity = 0;
        if (text != nullptr) text[0] = '\0';
        if (code == ZKSUCCESS) return 0;

        // The status is described by reporting it into a session emptied of the last error and of
        // every receiver, then the session is put back as it was.
        const uint32_t savedError = session->lastError;
        const uint32_t savedSeverity = session->lastSeverity;
        char savedText[ZKMAXLEN_ERROR];
        std::memcpy(savedText, session->lastErrorText, sizeof savedText);
        char *const savedRegisteredText = session->registeredText;
        ZKSTATUS *const savedRegisteredCode = session->registeredCode;
        uint32_t *const savedRegisteredSeverity = session->registeredSeverity;
        const ZKERRORPROC savedProcedure = session->registeredProcedure;
        const uint32_t savedUserData = session->registeredUserData;

        // With an error still set, ZKError would return that one and describe nothing. Severity
        // and text are emptied too, because describe may leave either unwritten: the formula
        // status, for one, then yields an empty text and length 0.
        session->lastError = 0;
        session->lastSeverity = 0;
        session->lastErrorText[0] = '\0';
        // Null receivers keep deliver from overwriting the caller's buffers or calling its
        // procedure for an error that did not happen.
        session->registeredText = nullptr;
        session->registeredCode = nullptr;
        session->registeredSeverity = nullptr;
        session->registeredProcedure = nullptr;
        session->registeredUserData = 0;

        ZKError(code);
        // The answers have to be taken before the restore below overwrites them.
        if (severity != nullptr) *severity = session->lastSeverity;
        const uint32_t length = static_cast<uint32_t>(strnlen(session->lastErrorText, kTextMax));
        if (text != nullptr) copyText(text, session->lastErrorText);

        session->lastError = savedError;
        session->lastSeverity = savedSeverity;
        std::memcpy(session->lastErrorText, savedText, sizeof savedText);
        session->registeredText = savedRegisteredText;
        session->registeredCode = savedRegisteredCode;
        session->registeredSeverity = savedRegisteredSeverity;
        session->registeredProcedure = savedProcedure;
        session->registeredUserData = savedUserData;
        return length;
    });
}

// Keeps the pointers themselves, so the targets must stay valid until another call replaces them;
// passing nulls ends the registration. `text` needs ZKMAXLEN_ERROR bytes, the most that deliver
// writes.
void ZKErrorSetBuffer(ZKSTATUS *code, uint32_t *severity, char *text) {
    ZKIQuietValueBoundary([&] {
        SESSION *session = currentSession();
        if (session == nullptr) return;
        session->registeredCode = code;
        session->registeredSeverity = severity;
        session->registeredText = text;
        if (code != nullptr) *code = 0;
        if (severity != nullptr) *severity = 0;
        if (text != nullptr) text[0] = '\0';
    });
}

// Returns the procedure it replaces so that a caller can put it back later, though not that
// procedure's userData. Null means that none was registered or that the thread has no session.
ZKERRORPROC ZKErrorSetProcedure(ZKERRORPROC procedure, uint32_t userData) {
    return ZKIQuietValueBoundary([&]() -> ZKERRORPROC {
        SESSION *session = currentSession();
        if (session == nullptr) return nullptr;
        const ZKERRORPROC previous = session->registeredProcedure;
        session->registeredProcedure = procedure;
        session->registeredUserData = userData;
        return previous;
    });
}

}  // extern "C"
