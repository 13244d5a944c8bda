// Clearing one kind of a session's own state: the cached listings of single calls and the add-in
// interval timers. The kinds a database record or a document holds are cleared by their units.
#pragma once

#include <cstdint>

#include "zksess/session.h"

// Kinds of a session's state.
inline constexpr uint32_t ZKI_STATE_SERVER_LIST = 2;
inline constexpr uint32_t ZKI_STATE_CATALOG = 3;
inline constexpr uint32_t ZKI_STATE_DATABASE_LIST = 4;
inline constexpr uint32_t ZKI_STATE_CATALOG_LIST = 5;
inline constexpr uint32_t ZKI_STATE_INTERVAL_TIMERS = 27;

extern "C" {

// Frees what the session keeps of that kind; other kinds do nothing. Returns 0.
uint32_t _ClearState(SESSION *session, uint32_t kind);

}  // extern "C"
