#include "zksess/properties/property_rules.h"

namespace {

constexpr uint32_t kVersionForCode18 = 0x40000;
constexpr uint32_t kVersionForCode21 = 0x40106;

using Kind = ZKIPropertyKind;

// Indexed by code; entry 0 is unused.
constexpr ZKIPROPERTYRULE kRules[ZKI_LAST_SESSION_PROPERTY + 1] = {
    {Kind::Number, true},    //
    {Kind::Text, false},     // 1 local server
    {Kind::Boolean, false},  // 2 truncate text
    {Kind::Boolean, false},  // 3 keep mail databases open
    {Kind::Boolean, false},  // 4 abbreviate names
    {Kind::Number, false},   // 5 summary limit
    {Kind::Boolean, false},  // 6 delay commit
    {Kind::Boolean, false},  // 7 strict bind
    {Kind::Boolean, false},  // 8 fetch design formulas
    {Kind::Boolean, false},  // 9 open design documents
    {Kind::Text, true},      // 10 user name
    {Kind::Number, true},    // 11 time zone
    {Kind::Boolean, true},   // 12 daylight saving time
    {Kind::Boolean, true},   // 13 the ID is a server
    {Kind::Text, false},     // 14 newline delimiter
    {Kind::Text, true},      // 15 platform release
    {Kind::Text, false},     // 16 task name
    {Kind::Number, false},   // 17 view cache rows
    {Kind::Boolean, false},  // 18 read subform fields
    {Kind::Number, false},   // 19 maximum database size
    {Kind::Number, true},    // 20 platform build
    {Kind::Boolean, false},  // 21 compute with the bound form
};

}  // namespace

const ZKIPROPERTYRULE *ZKIPropertyRule(uint32_t code, uint32_t interfaceVersion) {
    if (code > ZKSESSION_VIEW_CACHE_ROWS && interfaceVersion < kVersionForCode18) return nullptr;
    if (code > ZKSESSION_VANTRA_BUILD && interfaceVersion < kVersionForCode21) return nullptr;
    if (code < 1 || code > ZKI_LAST_SESSION_PROPERTY) return nullptr;
    return &kRules[code];
}

uint32_t *ZKIPropertyNumberField(SESSION *session, uint32_t code) {
    ZKISESSIONOPTIONS &options = session->options;
    switch (code) {
        case ZKSESSION_TRUNCATE_TEXT:
            return &session->truncateText;
        case ZKSESSION_KEEP_MAILDB_OPEN:
            return &session->keepMailDbOpen;
        case ZKSESSION_ABBREVIATE_NAMES:
            return &session->abbreviateNames;
        case ZKSESSION_SUMMARY_LIMIT:
            return &options.summaryLimit;
        case ZKSESSION_DELAY_COMMIT:
            return &options.delayCommit;
        case ZKSESSION_STRICT_BIND:
            return &options.strictBind;
        case ZKSESSION_FETCH_DESIGN_FORMULA:
            return &options.fetchDesignFormula;
        case ZKSESSION_DOCOPEN_DESIGN:
            return &options.docOpenDesign;
        case ZKSESSION_VIEW_CACHE_ROWS:
            return &options.viewCacheRows;
        case ZKSESSION_READ_SUBFORM_FIELDS:
            return &options.readSubformFields;
        case ZKSESSION_MAX_DB_SIZE:
            return &options.maxDbSize;
        case ZKSESSION_STRICT_BIND_COMPUTE:
            return &options.strictBindCompute;
        default:
            return nullptr;
    }
}
