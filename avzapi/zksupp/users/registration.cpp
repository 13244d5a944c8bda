// Registering certifiers, servers and workstations. Each call runs the same checks in the same
// order before the platform is called, so a refused registration never writes an ID file.
#include <cstring>

#include "vantra/vsecurity.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"

namespace {

// The registration record of callers built before the fifth and sixth texts existed.
struct OldUserReg {
    // The order and types of these fields are a memory layout: checkRegistration reads the
    // caller's memory through this struct. Adding, removing or moving a field shifts every text
    // and number after it.
    const char *registrationServer;
    const char *orgUnit;
    const char *password;
    const char *idFile;
    const char *location;
    const char *comment;
    uint32_t flags;
    uint32_t minPasswordLength;
};

// Bits above the low ten are dropped from the caller's flags before the platform sees them: 0x1401
// & 0x3FF leaves 0x001.
constexpr uint32_t kUsedFlags = 0x3FF;

// Null and empty both count as missing, both for required texts and, through orNull, for optional
// ones.
bool present(const char *text) {
    return text != nullptr && text[0] != '\0';
}

// Empty texts count as absent.
const char *orNull(const char *text) {
    return present(text) ? text : nullptr;
}

// The limit itself is allowed and the terminator is not counted: with a limit of 32, a text of 32
// characters passes and one of 33 does not. A null text is never too long.
bool longer(const char *text, std::size_t limit) {
    return text != nullptr && std::strlen(text) > limit;
}

// Kinds 0, 1, 2 of the library are the platform's client classes full, limited and desktop.
uint16_t clientClass(uint32_t kind) {
    // The index is not checked here. Both callers first pass `kind < 3` to checkRegistration and
    // return on failure; a new caller must do the same, or the read leaves the table.
    static const uint16_t classes[] = {VREG_CLASS_FULL, VREG_CLASS_LIMITED, VREG_CLASS_DESKTOP};
    return classes[kind];
}

// What the checks hand to the platform call. `reg` has the current layout whichever layout the
// caller used, but its texts are still the caller's own pointers, so they must outlive the call.
struct Checked {
    USERREG reg;
    VHANDLE certifier;
    uint32_t flags;
};

// The checks every registration shares, in their order. `requiredPresent` is false when a
// required text is missing, `kindValid` false for a kind (or mail kind) out of range.
uint32_t checkRegistration(SESSION *session, const USERREG *callerReg, bool requiredPresent,
                           bool needsCertifier, bool kindValid, Checked &checked) {
    // This test comes first because everything below reads through `callerReg`. It also means that
    // a missing required text is reported even when the session has no certifier.
    if (callerReg == nullptr || !requiredPresent) return ZKFAIL_NULL_PARAMETER;
    // The session's interface version alone decides the layout, as the record carries no mark of
    // its own. Read as a USERREG, an old record would give its location as text5 and its comment
    // as text6, and the later fields would come from beyond its end.
    if (session->interfaceVersion < ZKI_VERSION_NEW_LAYOUTS) {
        const auto *old = reinterpret_cast<const OldUserReg *>(callerReg);
        checked.reg = USERREG{old->registrationServer,
                              old->orgUnit,
                              old->password,
                              old->idFile,
                              nullptr,
                              nullptr,
                              old->location,
                              old->comment,
                              old->flags,
                              old->minPasswordLength};
    } else {
        checked.reg = *callerReg;
    }
    USERREG &reg = checked.reg;
    // Only calls that need a certifier stop here; an organisation certifier goes on with a context
    // of 0.
    if (needsCertifier && session->certifierContext == 0) return ZKFAIL_INVALID_CERTIFIER;
    checked.certifier = session->certifierContext;
    // A null name, an empty one and any spelling of the local server all become "", so the
    // platform gets one form for this machine. Only the copy changes, not the caller's record.
    if (ZKIIsLocalServer(session, reg.registrationServer)) reg.registrationServer = "";
    // A minimum equal to the limit is already refused, while a password of exactly that length
    // passes below. The bound also keeps the later casts to uint16_t from losing bits.
    if (reg.minPasswordLength >= ZKMAXLEN_USER_PASSWORD) return ZKFAIL_OVERFLOW;
    // Its place decides which failure wins: a bad kind with too large a minimum length gives
    // ZKFAIL_OVERFLOW, but a bad kind with too long a location gives ZKFAIL_ILLEGAL_ENUM.
    if (!kindValid) return ZKFAIL_ILLEGAL_ENUM;
    if (longer(reg.location, ZKMAXLEN_USER_LOCATION) ||
        longer(reg.comment, ZKMAXLEN_USER_COMMENT) || longer(reg.password, ZKMAXLEN_USER_PASSWORD))
        return ZKFAIL_OVERFLOW;
    checked.flags = reg.flags & kUsedFlags;
    // Added after the mask, so it applies whether or not the caller set it.
    // ZKUserRegisterWorkstation takes it out again for a user without mail.
    if ((checked.flags & ZKREGF_STORE_ID_IN_NAB) == 0) checked.flags |= ZKREGF_LOCAL_MAILFILE;
    return ZKSUCCESS;
}

// Only failures go through ZKError, and VERR first reduces the platform's status to its error
// number.
ZKSTATUS reportPlatform(VSTATUS status) {
    return status == VNOERROR ? ZKSUCCESS : ZKError(VERR(status));
}

}  // namespace

extern "C" {

ZKSTATUS ZKUserRegisterCertifier(const USERREG *reg, uint32_t kind, const char *country,
                                 const char *remark) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        Checked c{};
        // orgUnit is the second field in both layouts, so it can be read here before
        // checkRegistration has sorted out which one the caller passed. The null test must stay in
        // front of it.
        const bool required = reg != nullptr && present(reg->orgUnit);
        // Only kind 1 asks for a certifier, so kind 2 is refused as an illegal kind even in a
        // session that has none.
        if (const uint32_t status =
                checkRegistration(session, reg, required, kind == 1, kind < 2, c);
            status != ZKSUCCESS)
            return ZKError(status);
        const USERREG &r = c.reg;
        const bool unit = kind == 1;
        // orgUnit carries the new certifier's name for both kinds: "Sales" goes in as the unit for
        // kind 1 and as the organisation for kind 0. Kind 0 passes certifier 0 even when the
        // session has one.
        return reportPlatform(REGNewCertifier(
            unit ? c.certifier : 0, unit ? VSEC_IDKIND_UNIT : VSEC_IDKIND_ORGANISATION,
            r.registrationServer, orNull(country), unit ? nullptr : orNull(r.orgUnit),
            unit ? orNull(r.orgUnit) : nullptr, orNull(r.password), orNull(r.idFile),
            orNull(r.location), orNull(r.comment), nullptr, nullptr, orNull(remark), c.flags, 0,
            static_cast<uint16_t>(r.minPasswordLength), nullptr, nullptr));
    });
}

ZKSTATUS ZKUserRegisterServer(const USERREG *reg, uint32_t kind, const char *serverName,
                              const char *domain, const char *network, const char *administrator,
                              const char *serverTitle) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        Checked c{};
        const bool required = present(serverName) && present(domain);
        if (const uint32_t status = checkRegistration(session, reg, required, true, kind < 3, c);
            status != ZKSUCCESS)
            return ZKError(status);
        const USERREG &r = c.reg;
        // serverName and domain go in without orNull because the check above proved them present.
        // text5 has no place in a server registration; text6 does, and is null for callers with
        // the old record.
        return reportPlatform(REGNewServerExtended(
            c.certifier, clientClass(kind), r.registrationServer, orNull(r.orgUnit), serverName,
            orNull(r.password), orNull(r.idFile), orNull(r.location), orNull(r.comment), domain,
            orNull(network), orNull(administrator), orNull(serverTitle), orNull(r.text6), c.flags,
            static_cast<uint16_t>(r.minPasswordLength), nullptr, nullptr));
    });
}

ZKSTATUS ZKUserRegisterWorkstation(const USERREG *reg, uint32_t kind, const char *userName,
                                   const char *shortName, const char *internetAddress,
                                   uint32_t mailKind, const char *mailServer, const char *mailFile,
                                   const char *mailAddress) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        Checked c{};
        // Both kinds share one result, so a bad client class and a bad mail kind give the same
        // status at the same point in the order.
        if (const uint32_t status = checkRegistration(session, reg, present(userName), true,
                                                      kind < 3 && mailKind <= 3, c);
            status != ZKSUCCESS)
            return ZKError(status);
        const USERREG &r = c.reg;
        // Mail kind 3 is a user without mail: no mail texts and no mail file.
        const bool noMail = mailKind == 3;
        // Both mail file flags must go: the caller may have set the first, and checkRegistration
        // may have added the second.
        const uint32_t flags =
            noMail ? c.flags & ~uint32_t(ZKREGF_CREATE_MAILFILE | ZKREGF_LOCAL_MAILFILE) : c.flags;
        // A null short name becomes an empty text, unlike the optional texts, where an empty text
        // becomes null. Mail kinds 0 to 2 reach the platform with the caller's number.
        return reportPlatform(REGNewWorkstationExtended(
            c.certifier, clientClass(kind), r.registrationServer, orNull(r.orgUnit), userName,
            shortName != nullptr ? shortName : "", orNull(internetAddress), orNull(r.password),
            orNull(r.idFile), orNull(r.location), orNull(r.comment),
            static_cast<uint16_t>(noMail ? VREG_MAIL_NONE : mailKind),
            noMail ? nullptr : orNull(mailServer), noMail ? nullptr : orNull(mailFile),
            noMail ? nullptr : orNull(mailAddress), orNull(r.text5), orNull(r.text6), flags,
            static_cast<uint16_t>(r.minPasswordLength), nullptr, nullptr));
    });
}

}  // extern "C"
