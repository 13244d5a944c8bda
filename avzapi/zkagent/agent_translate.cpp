// The two-way tables between the library's agent codes and the platform's values.
#include <cstddef>

#include "zkagent/agent_spec.h"

namespace {

// Maps the library's agent codes to the platform's stored values and back. Triggers, searches and
// intervals each pass a table of pairs to one shared template, which looks up the side it is given
// and writes the other; searches add two pairs that work one way only. Code types and formula
// operations have branches of their own, since the first compares doubles and the second tests
// flag bits. An output is written only when the call succeeds, so a caller can preset a default.
struct CodePair {
    int32_t code;
    uint16_t platform;
};

// Triggers 3 and 4 belong to the old format and have no pair, so translating them to the platform
// gives ZKFAIL_ILLEGAL_ENUM.
constexpr CodePair kTriggers[] = {{0, 0}, {1, 4}, {2, 1}, {5, 3}, {6, 5}, {7, 2}};
// Search 5 is left out because it is written through a separate pair; a pair here would also be
// used for reading.
constexpr CodePair kSearches[] = {{0, 0}, {1, 1}, {2, 6}, {3, 5}, {4, 4}, {6, 3}, {7, 8}};
// The same number can differ between the sides: library 5 is platform 4, while library 4 has no
// pair.
constexpr CodePair kIntervals[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 4}};

// Direction ZKI_AGENT_TO_LIBRARY: the first pair of the platform value (`extra` first: values
// read as a code without being written from it); ZKI_AGENT_TO_PLATFORM: the pair of the code.
template <std::size_t N>
uint32_t translate(uint32_t direction, int32_t *code, uint16_t *platform,
                   const CodePair (&table)[N], const CodePair *extraRead = nullptr,
                   const CodePair *extraWrite = nullptr) {
    if (direction == ZKI_AGENT_TO_LIBRARY) {
        // This is a single pair, not a list, and it is tried before the table, so it would win
        // over a table entry with the same platform value.
        if (extraRead != nullptr && extraRead->platform == *platform) {
            *code = extraRead->code;
            return ZKSUCCESS;
        }
        for (const CodePair &pair : table)
            if (pair.platform == *platform) {
                *code = pair.code;
                return ZKSUCCESS;
            }
        return ZKFAIL_BAD_FORMAT;
    }
    if (direction == ZKI_AGENT_TO_PLATFORM) {
        // Search 5 is caught here and written as 0. Reading that 0 back finds the table's first
        // pair and gives code 0, so the new-mail search does not survive a round trip.
        if (extraWrite != nullptr && extraWrite->code == *code) {
            *platform = extraWrite->platform;
            return ZKSUCCESS;
        }
        for (const CodePair &pair : table)
            if (pair.code == *code) {
                *platform = pair.platform;
                return ZKSUCCESS;
            }
        return ZKFAIL_ILLEGAL_ENUM;
    }
    return ZKSUCCESS;
}

// The values of "$AssistType".
constexpr double kTypeNone = VAGENT_TYPE_NONE;
constexpr double kTypeFormula = VAGENT_TYPE_FORMULA;
constexpr double kTypeScript = VAGENT_TYPE_SCRIPT;

}  // namespace

extern "C" {

uint32_t ZKIAgentTranslateTrigger(uint32_t direction, int32_t *code, uint16_t *platform) {
    return translate(direction, code, platform, kTriggers);
}

uint32_t ZKIAgentTranslateSearch(uint32_t direction, int32_t *code, uint16_t *platform) {
    // The platform's "new documents" reads as the documents changed since the last run; the
    // new-mail search has no platform value of its own.
    constexpr CodePair newDocuments{ZKI_AGENT_SEARCH_LEFT_TO_DO, VAGENT_SEARCH_NEW};
    constexpr CodePair newMail{ZKI_AGENT_SEARCH_NEW_MAIL, VAGENT_SEARCH_NONE};
    return translate(direction, code, platform, kSearches, &newDocuments, &newMail);
}

uint32_t ZKIAgentTranslateInterval(uint32_t direction, int32_t *code, uint16_t *platform) {
    return translate(direction, code, platform, kIntervals);
}

uint32_t ZKIAgentTranslateCodeType(uint32_t direction, int32_t *code, double *platform) {
    if (direction == ZKI_AGENT_TO_LIBRARY) {
        // Exact comparison works because whole numbers of this size, such as 65412, have an exact
        // double form.
        if (*platform == kTypeNone)
            *code = ZKI_AGENT_CODE_NONE;
        else if (*platform == kTypeFormula)
            *code = ZKI_AGENT_CODE_FORMULA;
        else if (*platform == kTypeScript)
            *code = ZKI_AGENT_CODE_SCRIPT;
        else
            *code = ZKI_AGENT_CODE_OTHER;
        return ZKSUCCESS;
    }
    if (direction != ZKI_AGENT_TO_PLATFORM) return ZKSUCCESS;
    switch (*code) {
        case ZKI_AGENT_CODE_NONE:
            *platform = kTypeNone;
            return ZKSUCCESS;
        case ZKI_AGENT_CODE_FORMULA:
            *platform = kTypeFormula;
            return ZKSUCCESS;
        case ZKI_AGENT_CODE_SCRIPT:
            *platform = kTypeScript;
            return ZKSUCCESS;
        // Reading folds every unlisted number into this code, so the number to write back is no
        // longer known.
        case ZKI_AGENT_CODE_OTHER:
            return ZKFAIL_NOT_SUPPORTED;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
}

uint32_t ZKIAgentTranslateFormulaOp(uint32_t direction, int32_t *code, uint32_t *platform) {
    if (direction == ZKI_AGENT_TO_LIBRARY) {
        // Select is tested first, so a value with both bits set, 3, reads as select. With neither
        // bit set the operation is modify.
        if ((*platform & VAGENT_FORMULA_SELECT) != 0)
            *code = ZKI_AGENT_OP_SELECT;
        else if ((*platform & VAGENT_FORMULA_CREATE) != 0)
            *code = ZKI_AGENT_OP_CREATE;
        else
            *code = ZKI_AGENT_OP_MODIFY;
        return ZKSUCCESS;
    }
    if (direction != ZKI_AGENT_TO_PLATFORM) return ZKSUCCESS;
    switch (*code) {
        // Both codes write the same value, so an operation of none comes back as modify.
        case ZKI_AGENT_OP_NONE:
        case ZKI_AGENT_OP_MODIFY:
            *platform = VAGENT_FORMULA_MODIFY;
            return ZKSUCCESS;
        case ZKI_AGENT_OP_SELECT:
            *platform = VAGENT_FORMULA_SELECT;
            return ZKSUCCESS;
        case ZKI_AGENT_OP_CREATE:
            *platform = VAGENT_FORMULA_CREATE;
            return ZKSUCCESS;
        default:
            return ZKFAIL_ILLEGAL_ENUM;
    }
}

}  // extern "C"
