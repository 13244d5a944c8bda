// ZKGetProperty and ZKSetProperty: the session's options by property code.
#include <cstdlib>
#include <cstring>

#include "vantra/vdb.h"
#include "vantra/vtime.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksess/properties/identity.h"
#include "zksess/properties/property_rules.h"
#include "zksess/properties/property_values.h"

namespace {

// Copies at most `maximum` characters of `text` and a NUL.
void writeText(void *value, const char *text, std::size_t maximum) {
    // A null text counts as empty, so the caller always gets a terminated string. The buffer must
    // hold `maximum` + 1 bytes.
    const std::size_t length = text != nullptr ? strnlen(text, maximum) : 0;
    if (length > 0) std::memcpy(value, text, length);
    static_cast<char *>(value)[length] = '\0';
}

// Stored options are answered first through ZKIPropertyNumberField. The codes it returns null for
// are worked out in the switch, from the platform or the session record.
uint32_t getNumber(SESSION *session, uint32_t code, void *value) {
    if (uint32_t *field = ZKIPropertyNumberField(session, code); field != nullptr) {
        ZKIPutNumber(value, *field);
        return ZKSUCCESS;
    }
    int32_t zone = 0;
    VBOOL dst = VFALSE;
    switch (code) {
        case ZKSESSION_TIME_ZONE:
            OSCurrentTimeZone(&zone, &dst);
            // The zone is signed and the cast keeps its bit pattern: -5 is written as 0xFFFFFFFB,
            // which a caller reading a signed 32-bit number sees as -5 again.
            ZKIPutNumber(value, static_cast<uint32_t>(zone));
            return ZKSUCCESS;
        case ZKSESSION_DST:
            OSCurrentTimeZone(&zone, &dst);
            ZKIPutNumber(value, dst != VFALSE ? 1u : 0u);
            return ZKSUCCESS;
        case ZKSESSION_SERVER_ID: {
            // Written before the lookup, so a failed lookup leaves the caller with 0 rather than
            // an old value.
            ZKIPutNumber(value, 0);
            uint32_t isServer = 0;
            const uint32_t status = ZKIPropertyServerId(session, &isServer);
            if (status != ZKSUCCESS) return ZKError(status);
            ZKIPutNumber(value, isServer);
            return ZKSUCCESS;
        }
        case ZKSESSION_VANTRA_BUILD:
            // The 16-bit build is widened to 32 bits, so this code fills four bytes like the other
            // numbers.
            ZKIPutNumber(value, session->platformBuild);
            return ZKSUCCESS;
        default:
            return ZKError(ZKFAIL_INVALID_PROPERTY);
    }
}

uint32_t getText(SESSION *session, uint32_t code, void *value) {
    switch (code) {
        case ZKSESSION_LOCAL_SERVER:
            writeText(value, session->localServerName, ZKI_LOCAL_SERVER_MAX);
            return ZKSUCCESS;
        case ZKSESSION_USER_NAME: {
            // The name passes through the session's shared scratch area, so it must be copied out
            // before another call reuses that area.
            char *name = session->scratch;
            const uint32_t status = ZKIPropertyUserName(session, name);
            // On failure the caller's buffer still becomes an empty string, and the status is
            // reported afterwards.
            writeText(value, status == ZKSUCCESS ? name : "", ZKMAXLEN_USER_NAME - 1);
            return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
        }
        case ZKSESSION_NEWLINE_DELIM: {
            // The stored length decides how much is copied. setBoundedText updates it together
            // with the text, and the two must stay in step.
            const uint32_t length = session->newlineDelimiterLength;
            std::memcpy(value, session->newlineDelimiter, length);
            static_cast<char *>(value)[length] = '\0';
            return ZKSUCCESS;
        }
        case ZKSESSION_VANTRA_RELEASE:
            writeText(value, session->releaseText, ZKI_RELEASE_TEXT_MAX);
            return ZKSUCCESS;
        case ZKSESSION_TASK_NAME:
            writeText(value, session->addinTaskName, ZKI_TASK_NAME_MAX);
            return ZKSUCCESS;
        default:
            return ZKError(ZKFAIL_INVALID_PROPERTY);
    }
}

// Closes the mail file and outgoing mail database the mail calls kept open.
void closeKeptMailDatabases(SESSION *session) {
    if (session->keptMailFile != VNULLHANDLE) VSFDbClose(session->keptMailFile);
    if (session->keptMailDatabase != VNULLHANDLE) VSFDbClose(session->keptMailDatabase);
    // Nulling both handles makes a repeated call harmless, as closed databases are not closed
    // again.
    session->keptMailFile = VNULLHANDLE;
    session->keptMailDatabase = VNULLHANDLE;
}

// Checks or adjusts the number, then stores it. The code must be a writable number or boolean,
// because the field pointer is used without a null test; ZKSetProperty ensures this by refusing
// read-only codes first.
uint32_t setNumber(SESSION *session, uint32_t code, const ZKIPROPERTYRULE &rule,
                   const void *value) {
    if (value == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
    uint32_t number = ZKIGetNumber(value);
    switch (code) {
        case ZKSESSION_SUMMARY_LIMIT:
            // Too large a limit is refused and the old one stays, unlike the two cases below,
            // which adjust the number silently.
            if (number > ZKMAXLEN_SUMMARY_DATA) return ZKError(ZKFAIL_OVERFLOW);
            break;
        case ZKSESSION_VIEW_CACHE_ROWS:
            if (number == 0) number = 1;
            break;
        case ZKSESSION_MAX_DB_SIZE:
            // Brings the size into 1 to 4 gigabytes: 0 becomes 1, and 9 becomes 4.
            if (number == 0) number = 1;
            if (number > ZKI_MAX_DB_SIZE_GB) number = ZKI_MAX_DB_SIZE_GB;
            break;
        default:
            break;
    }
    // Booleans are stored as 0 or 1 only, so a caller who sets 5 reads back 1.
    if (rule.kind == ZKIPropertyKind::Boolean && number != 0) number = 1;
    *ZKIPropertyNumberField(session, code) = number;
    // Turning the option off closes the kept databases at once, after the new value is stored.
    if (code == ZKSESSION_KEEP_MAILDB_OPEN && number == 0) closeKeptMailDatabases(session);
    return ZKSUCCESS;
}

uint32_t setLocalServer(SESSION *session, const char *name) {
    // Looking one character past the limit tells a name of exactly 127, which fits, from a longer
    // one, which yields 128.
    const std::size_t length = name != nullptr ? strnlen(name, ZKI_LOCAL_SERVER_MAX + 1) : 0;
    // A longer name is refused rather than cut: a cut name could match another server and
    // have its databases opened here.
    if (length > ZKI_LOCAL_SERVER_MAX) return ZKError(ZKFAIL_OVERFLOW);
    // Stays null for an empty or null name, which clears the stored server name.
    char *copy = nullptr;
    if (length > 0) {
        copy = static_cast<char *>(std::malloc(length + 1));
        if (copy == nullptr) return ZKError(ZKFAIL_OUT_OF_MEMORY);
        std::memcpy(copy, name, length);
        copy[length] = '\0';
    }
    // The old name is freed only once the new copy exists, so an overflow or a failed allocation
    // leaves the property unchanged.
    std::free(session->localServerName);
    session->localServerName = copy;
    return ZKSUCCESS;
}

// Copies a non-empty text of at most `maximum` characters into `field`; an empty or null text
// leaves it.
uint32_t setBoundedText(const char *text, std::size_t maximum, char *field,
                        uint32_t *storedLength) {
    // Scans at most `maximum` + 1 characters, enough to detect an overlong text. `field` needs
    // room for `maximum` characters and the NUL.
    const std::size_t length = text != nullptr ? strnlen(text, maximum + 1) : 0;
    if (length == 0) return ZKSUCCESS;
    if (length > maximum) return ZKError(ZKFAIL_OVERFLOW);
    std::memcpy(field, text, length);
    field[length] = '\0';
    if (storedLength != nullptr) *storedLength = static_cast<uint32_t>(length);
    return ZKSUCCESS;
}

uint32_t setText(SESSION *session, uint32_t code, const void *value) {
    const char *text = static_cast<const char *>(value);
    switch (code) {
        case ZKSESSION_LOCAL_SERVER:
            return setLocalServer(session, text);
        case ZKSESSION_NEWLINE_DELIM:
            return setBoundedText(text, ZKI_NEWLINE_DELIM_MAX, session->newlineDelimiter,
                                  &session->newlineDelimiterLength);
        case ZKSESSION_TASK_NAME:
            // No length is kept for the task name; getText finds its end by the NUL.
            return setBoundedText(text, ZKI_TASK_NAME_MAX, session->addinTaskName, nullptr);
        default:
            return ZKError(ZKFAIL_INVALID_PROPERTY);
    }
}

}  // namespace

extern "C" {

uint32_t ZKGetProperty(uint32_t code, void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        if (value == nullptr) return ZKError(ZKFAIL_NULL_PARAMETER);
        // The caller's version counts as well as the code: code 18 from a caller at 0x30000 gets
        // no rule and is reported as invalid.
        const ZKIPROPERTYRULE *rule = ZKIPropertyRule(code, session->interfaceVersion);
        if (rule == nullptr) return ZKError(ZKFAIL_INVALID_PROPERTY);
        return rule->kind == ZKIPropertyKind::Text ? getText(session, code, value)
                                                   : getNumber(session, code, value);
    });
}

// A null `value` is not refused here, because its meaning depends on the kind: setNumber rejects
// it, while the text setters treat it as empty.
uint32_t ZKSetProperty(uint32_t code, const void *value) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        const uint32_t status = ZKIEnterCall(&session);
        if (status != ZKSUCCESS) return status;
        const ZKIPROPERTYRULE *rule = ZKIPropertyRule(code, session->interfaceVersion);
        if (rule == nullptr) return ZKError(ZKFAIL_INVALID_PROPERTY);
        if (rule->readOnly) return ZKError(ZKFAIL_READONLY_PROPERTY);
        return rule->kind == ZKIPropertyKind::Text ? setText(session, code, value)
                                                   : setNumber(session, code, *rule, value);
    });
}

}  // extern "C"
