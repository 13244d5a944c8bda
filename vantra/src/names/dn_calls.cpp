// DNCanonicalize, DNAbbreviate and DNParse.
#include <cstring>

#include "names/dn_name.h"
#include "runtime/call_boundary.h"
#include "vantra/vnames.h"
#include "vantra/vstatus.h"

namespace vantra {

namespace {

// Passes by its first half wherever pointers are not 4 bytes wide, so other hosts put no demand on
// the size.
static_assert(sizeof(void *) != 4 || sizeof(VDNCOMPONENTS) == 108,
              "the component record is 108 bytes on 32-bit hosts");

// Copies `text` and a NUL into `out` when both fit; otherwise leaves "" (when there is room for
// it) and reports VERR_BUFFER_SMALL.
VSTATUS putText(const std::string &text, char *out, uint16_t outSize, uint16_t *outLength) {
    // Equality fails too, since the NUL needs a byte of its own: 12 characters need an outSize of
    // 13. Past this check the length is at most 65534, so the cast to uint16_t loses nothing.
    if (text.size() >= outSize) {
        if (outSize > 0) out[0] = '\0';
        return VERR_BUFFER_SMALL;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    if (outLength) *outLength = static_cast<uint16_t>(text.size());
    return VNOERROR;
}

// The shared path of both text conversions: parse, format, copy out. The length is zeroed before
// any check, so a failure leaves it at 0. `format` runs only on a name that parsed.
template <typename Format>
VSTATUS convertName(const char *templ, const char *name, char *out, uint16_t outSize,
                    uint16_t *outLength, Format format) {
    if (outLength) *outLength = 0;
    if (name == nullptr || out == nullptr) return VERR_BAD_PARAM;
    DnName parsed;
    const VSTATUS status = dnParseName(name, templ ? templ : "", parsed);
    if (status != VNOERROR) {
        if (outSize > 0) out[0] = '\0';
        return status;
    }
    return putText(format(parsed), out, outSize, outLength);
}

// Stores a pointer into the caller's name or template, not a copy. The text is not terminated at
// the end of the part, so it must be read with its length, and only while the source string
// exists.
void setPart(std::string_view part, uint32_t &length, const char *&text) {
    length = static_cast<uint32_t>(part.size());
    text = part.empty() ? nullptr : part.data();
}

}  // namespace

}  // namespace vantra

extern "C" {

VSTATUS DNCanonicalize(uint32_t /*flags*/, const char *templ, const char *name, char *out,
                       uint16_t outSize, uint16_t *outLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return vantra::convertName(templ, name, out, outSize, outLength, vantra::dnCanonicalText);
    });
}

VSTATUS DNAbbreviate(uint32_t /*flags*/, const char *templ, const char *name, char *out,
                     uint16_t outSize, uint16_t *outLength) {
    return vantra::callBoundary([&]() -> VSTATUS {
        return vantra::convertName(templ, name, out, outSize, outLength, vantra::dnAbbreviatedText);
    });
}

VSTATUS DNParse(uint32_t /*flags*/, const char *templ, const char *name, VDNCOMPONENTS *out,
                uint16_t size) {
    return vantra::callBoundary([&]() -> VSTATUS {
        if (name == nullptr || out == nullptr) return VERR_BAD_PARAM;
        // Must come before the record is cleared, or a shorter record would be written past its
        // end.
        if (size < sizeof(VDNCOMPONENTS)) return VERR_BUFFER_SMALL;
        *out = VDNCOMPONENTS{};
        vantra::DnName parsed;
        const VSTATUS status = vantra::dnParseName(name, templ ? templ : "", parsed);
        if (status != VNOERROR) return status;
        // A flat name is handed out whole as the common name: "Admin" without a template gives
        // length 5 and no other part.
        if (parsed.flat) {
            out->flags = VDNF_NONDISTING;
            vantra::setPart(parsed.whole, out->commonNameLength, out->commonName);
            return VNOERROR;
        }
        // These flags are independent: "Admin" completed from "O=Org" sets the first two, "CN=Ann"
        // completed from it only the second.
        if (parsed.positional) out->flags |= VDNF_CN_OU_RELATIVE;
        if (parsed.fromTemplate) out->flags |= VDNF_O_C_RELATIVE;
        if (!parsed.domain.empty()) out->flags |= VDNF_FOREIGN;
        vantra::setPart(parsed.country, out->countryLength, out->country);
        vantra::setPart(parsed.org, out->orgLength, out->org);
        // Runs over the whole array, not just the units found; unused slots hold empty views and
        // come out as null with length 0.
        for (std::size_t i = 0; i < VDN_MAX_ORG_UNITS; ++i)
            vantra::setPart(parsed.orgUnits[i], out->orgUnitLength[i], out->orgUnit[i]);
        vantra::setPart(parsed.commonName, out->commonNameLength, out->commonName);
        vantra::setPart(parsed.domain, out->domainLength, out->domain);
        return VNOERROR;
    });
}

}  // extern "C"
