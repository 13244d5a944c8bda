// The session property codes: their kind, whether they may be written, and the oldest caller
// interface version that knows them.
#pragma once

#include <cstdint>

#include "zksess/session.h"

enum class ZKIPropertyKind { Boolean, Number, Text };

struct ZKIPROPERTYRULE {
    ZKIPropertyKind kind;
    bool readOnly;
};

// Codes run from 1 to this.
inline constexpr uint32_t ZKI_LAST_SESSION_PROPERTY = ZKSESSION_STRICT_BIND_COMPUTE;

// The rule of `code`, or null when the code is unknown or too new for the caller's version
// (codes above 17 need 0x40000, codes above 20 need 0x40106).
const ZKIPROPERTYRULE *ZKIPropertyRule(uint32_t code, uint32_t interfaceVersion);

// The session's stored value of a writable number or boolean code; null for other codes.
uint32_t *ZKIPropertyNumberField(SESSION *session, uint32_t code);

// Limits of the text and number properties.
inline constexpr std::size_t ZKI_LOCAL_SERVER_MAX = 127;
inline constexpr std::size_t ZKI_NEWLINE_DELIM_MAX = ZKMAXLEN_NEWLINE_DELIM;
inline constexpr std::size_t ZKI_TASK_NAME_MAX = ZKMAXLEN_TASK_NAME - 1;
inline constexpr std::size_t ZKI_RELEASE_TEXT_MAX = 80;
inline constexpr uint32_t ZKI_MAX_DB_SIZE_GB = 4;
