// The design letters and conflict action of a form or subform note, and the two-way tables
// between the ZKFORM enumerations and the platform's form flag bits (the first form flag word in
// bits 0-15, the second in 16-31).
#include <cstring>

#include "vantra/vnote.h"
#include "zkform/formspec.h"

namespace {

// Bits from 0x10000 up belong to the second flag word: 0x00400000 below is 0x0040 there, while
// 0x00000008 is in the first word.
constexpr uint32_t kResponse = 0x00000008;
constexpr uint32_t kResponseToResponse = 0x00000004;
constexpr uint32_t kNewAsResponses = 0x00004000;
constexpr uint32_t kPriorAsResponses = 0x00008000;
constexpr uint32_t kNewAsSiblings = 0x00800000;
constexpr uint32_t kManualTrigger = 0x00400000;
constexpr uint32_t kOpenEdit = 0x00080000;
constexpr uint32_t kOpenContext = 0x00100000;
constexpr uint32_t kOpenParent = 0x00200000;

// Direction 2 of a table whose values 0..n-1 stand for the given bits.
uint32_t setBits(const uint32_t *bits, uint32_t count, uint32_t value, uint32_t *platform) {
    // Checked before anything is written, so a refused value leaves *platform as it was.
    if (value >= count) return ZKFAIL_ILLEGAL_ENUM;
    *platform |= bits[value];
    return ZKSUCCESS;
}

bool hasLetter(VHANDLE note, const char *item, char letter) {
    // The buffer starts zeroed, so if no text is written the search finds nothing and the flag
    // stays off. Letters are matched by case.
    char text[32] = {};
    VSFItemGetText(note, item, text, sizeof text);
    return std::strchr(text, letter) != nullptr;
}

}  // namespace

extern "C" {

uint32_t ZKIFormTranslateType(uint32_t direction, uint32_t *value, uint32_t *platform) {
    static const uint32_t kBits[] = {0, kResponse, kResponseToResponse};
    // Bits are added and old ones are not cleared, so the caller must start with them clear.
    // Setting type 1 on top of 0x4 gives 0xC, which reads back as type 2.
    if (direction == 2) return setBits(kBits, 3, *value, platform);
    if (direction == 1)
        *value = (*platform & kResponseToResponse) != 0 ? ZKFORMTYPE_RESPONSE_TO_RESPONSE
                 : (*platform & kResponse) != 0         ? ZKFORMTYPE_RESPONSE
                                                        : ZKFORMTYPE_DOCUMENT;
    return ZKSUCCESS;
}

uint32_t ZKIFormTranslateUpdate(uint32_t direction, uint32_t *value, uint32_t *platform) {
    static const uint32_t kBits[] = {0, kNewAsResponses, kPriorAsResponses, kNewAsSiblings};
    if (direction == 2) return setBits(kBits, 4, *value, platform);
    // The bits are tested in table order, so the first one set decides if several are present.
    if (direction == 1)
        *value = (*platform & kNewAsResponses) != 0     ? ZKFORMUPDATE_NEW_AS_RESPONSES
                 : (*platform & kPriorAsResponses) != 0 ? ZKFORMUPDATE_PRIOR_AS_RESPONSES
                 : (*platform & kNewAsSiblings) != 0    ? ZKFORMUPDATE_NEW_AS_SIBLINGS
                                                        : ZKFORMUPDATE_NONE;
    return ZKSUCCESS;
}

uint32_t ZKIFormTranslateUpdateTrigger(uint32_t direction, uint32_t *value, uint32_t *platform) {
    // Values 0 and 1 both have no bits. 0 is accepted but comes back as automatic, since a missing
    // manual bit can only be read one way.
    static const uint32_t kBits[] = {0, 0, kManualTrigger};
    if (direction == 2) return setBits(kBits, 3, *value, platform);
    if (direction == 1)
        *value = (*platform & kManualTrigger) != 0 ? ZKFORMTRIGGER_MANUAL : ZKFORMTRIGGER_AUTOMATIC;
    return ZKSUCCESS;
}

// Unlike its neighbours this treats the value as a set of bits, so edit can be combined with
// either context choice and no value is refused.
uint32_t ZKIFormTranslateOpen(uint32_t direction, uint32_t *value, uint32_t *platform) {
    if (direction == 2) {
        if ((*value & 1) != 0) *platform |= kOpenEdit;
        if ((*value & 2) != 0) *platform |= kOpenContext;
        // The parent choice needs both bits of 6: value 6 gives 0x300000, while 4 alone sets
        // nothing.
        if ((*value & 6) == 6) *platform |= kOpenParent;
    } else if (direction == 1) {
        // ORs into *value, so the caller must clear it first or old bits remain.
        if ((*platform & kOpenEdit) != 0) *value |= ZKFORMOPENF_EDIT;
        // The parent bit counts only together with the context bit; alone it is ignored.
        if ((*platform & kOpenContext) != 0)
            *value |= (*platform & kOpenParent) != 0 ? ZKFORMOPENF_CONTEXT_PARENT
                                                     : ZKFORMOPENF_CONTEXT_LINK;
    }
    return ZKSUCCESS;
}

uint32_t ZKIFormGetDesignFlags(VHANDLE note, FORMSPEC *spec) {
    if (hasLetter(note, "$Flags", 'C')) spec->libraryFlags |= ZKFORMF_NO_COMPOSE_MENU;
    if (hasLetter(note, "$Flags", 'D')) spec->libraryFlags |= ZKFORMF_NO_QUERY_FORM;
    return ZKSUCCESS;
}

// Writes to the same libraryFlags word as the form version but with subform bits, so the word can
// be read only with the spec's kind in mind.
uint32_t ZKISubformGetDesignFlags(VHANDLE note, FORMSPEC *spec) {
    if (hasLetter(note, "$Flags", 'A')) spec->libraryFlags |= ZKSUBFORMF_SUBFORM_DIALOG;
    if (hasLetter(note, "$Flags", 'N')) spec->libraryFlags |= ZKSUBFORMF_NEW_FORM_PROMPT;
    if (hasLetter(note, "$Flags", 'x')) spec->libraryFlags |= ZKSUBFORMF_HIDDEN_R3;
    return ZKSUCCESS;
}

uint32_t ZKIFormGetConflictAction(VHANDLE note, FORMSPEC *spec) {
    char text[16] = {};
    VSFItemGetText(note, "$ConflictAction", text, sizeof text);
    // Only the first character is looked at; an empty text or any other first character gives 0.
    spec->conflictAction = text[0] == '1' ? 1 : 0;
    return ZKSUCCESS;
}

}  // extern "C"
