// Name conversion (ZKUserConvertName) and the form in which the library gives names out.
#include <strings.h>

#include <cstring>

#include "vantra/vnames.h"
#include "zksess/call_boundary.h"
#include "zksess/callframe.h"
#include "zksupp/users/users.h"

namespace {

// Copies pointers and lengths, not characters. The parts point into the parsed string, live only
// as long as it does, and are not terminated: for "CN=Srv/O=Org" the common name starts at "Srv"
// with length 3.
void copyParts(const VDNCOMPONENTS &from, ZKNAMEPARTS *to) {
    to->flags = from.flags;
    to->countryLength = from.countryLength;
    to->country = from.country;
    to->orgLength = from.orgLength;
    to->org = from.org;
    for (int i = 0; i < ZKMAX_ORG_UNIT; ++i) {
        to->orgUnitLength[i] = from.orgUnitLength[i];
        to->orgUnit[i] = from.orgUnit[i];
    }
    to->commonNameLength = from.commonNameLength;
    to->commonName = from.commonName;
    to->domainLength = from.domainLength;
    to->domain = from.domain;
}

}  // namespace

extern "C" {

uint32_t ZKIUserConvertName(uint32_t mode, const char *name, const char *templ, char *out,
                            ZKNAMEPARTS *parts) {
    // Both outputs are cleared before any check, so every refusal leaves them empty. For the same
    // reason `name` must not share its buffer with `out`: it would read as empty.
    if (out != nullptr) out[0] = '\0';
    if (parts != nullptr) *parts = ZKNAMEPARTS{};
    if (name == nullptr || name[0] == '\0') return ZKFAIL_NULL_PARAMETER;
    if (templ != nullptr && templ[0] == '\0') templ = nullptr;
    VSTATUS status = VNOERROR;
    switch (mode) {
        case ZKUSERCONVERT_CANONICALIZE:
            // This mode cannot work without `out`, even for the parts alone, because the parts are
            // parsed from the canonical text written there.
            if (out == nullptr) return ZKFAIL_NO_ACTION;
            status = DNCanonicalize(0, templ, name, out, ZKMAXLEN_USER_NAME, nullptr);
            break;
        case ZKUSERCONVERT_ABBREVIATE:
            // Without `out` nothing is converted; the status stays VNOERROR and the parts are
            // still filled from `name`.
            if (out != nullptr)
                status = DNAbbreviate(0, nullptr, name, out, ZKMAXLEN_USER_NAME, nullptr);
            break;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
    if (status != VNOERROR) {
        if (out != nullptr) out[0] = '\0';
        return VERR(status);
    }
    if (parts == nullptr) return ZKSUCCESS;
    VDNCOMPONENTS components{};
    // After abbreviation the given name is parsed, not the output, which has lost its labels. The
    // parts then point into the caller's `name`.
    const char *parsed = mode == ZKUSERCONVERT_CANONICALIZE ? out : name;
    status = DNParse(0, nullptr, parsed, &components, sizeof components);
    // A name that converts but does not parse fails as a whole, so the converted text is withdrawn
    // too.
    if (status != VNOERROR) {
        if (out != nullptr) out[0] = '\0';
        return VERR(status);
    }
    copyParts(components, parts);
    return ZKSUCCESS;
}

ZKSTATUS ZKUserConvertName(uint32_t mode, const char *name, const char *templ, char *out,
                           ZKNAMEPARTS *parts) {
    return ZKICallBoundary([&]() -> uint32_t {
        SESSION *session = nullptr;
        if (const uint32_t status = ZKIEnterCall(&session); status != ZKSUCCESS) return status;
        const uint32_t status = ZKIUserConvertName(mode, name, templ, out, parts);
        return status == ZKSUCCESS ? ZKSUCCESS : ZKError(status);
    });
}

void _FormatUsername(SESSION *session, const char *name, char *out) {
    const std::size_t length = std::strlen(name);
    if (session->abbreviateNames == 0) {
        // The extra byte is the terminator. memmove, here and below, lets `out` be `name` itself;
        // in the loop the write position never passes the read position.
        std::memmove(out, name, length + 1);
        return;
    }
    // Each part drops its label: only an "=" inside the part itself counts, so an unlabelled
    // part before a labelled one is kept.
    std::size_t written = 0;
    const char *part = name;
    while (true) {
        const char *slash = std::strchr(part, '/');
        const char *end = slash != nullptr ? slash : name + length;
        const void *equals = std::memchr(part, '=', static_cast<std::size_t>(end - part));
        // Only the text up to the first "=" of a part is dropped, so "CN=a=b" gives "a=b".
        const char *value = equals != nullptr ? static_cast<const char *>(equals) + 1 : part;
        std::memmove(out + written, value, static_cast<std::size_t>(end - value));
        written += static_cast<std::size_t>(end - value);
        if (slash == nullptr) break;
        out[written++] = '/';
        part = slash + 1;
    }
    out[written] = '\0';
}

bool ZKIIsLocalServer(const SESSION *session, const char *server) {
    if (server == nullptr || server[0] == '\0') return true;
    const char *local = session->localServerName;
    // Without a local name, only a null or empty server counts as local.
    if (local == nullptr) return false;
    if (strcasecmp(server, local) == 0) return true;
    // "Srv/Org" and "CN=Srv/O=Org" name one server.
    char canonicalServer[ZKMAXLEN_USER_NAME];
    char canonicalLocal[ZKMAXLEN_USER_NAME];
    // Mode 1 gives the canonical form. If either name cannot be converted, the two count as
    // different servers.
    return ZKIUserConvertName(1, server, nullptr, canonicalServer, nullptr) == ZKSUCCESS &&
           ZKIUserConvertName(1, local, nullptr, canonicalLocal, nullptr) == ZKSUCCESS &&
           strcasecmp(canonicalServer, canonicalLocal) == 0;
}

}  // extern "C"
