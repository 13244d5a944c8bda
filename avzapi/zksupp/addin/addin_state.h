// What the add-in services keep in a session, released when the session ends.
#pragma once

#include <cstdint>

#include "zksess/session.h"

// An interval timer of a session; the session keeps them in a list, newest first.
struct ZKITIMER {
    uint32_t interval;  // seconds between due times; no two timers of a session share one
    uint32_t count;     // handed out with the next due event; starts at 1
    int64_t nextDue;    // calendar seconds
    int64_t end;        // calendar seconds after which the timer ends, when hasEnd
    bool hasEnd;
    ZKITIMER *next;
};

extern "C" {

// Removes the session's status line, if it has one.
void ZKIAddinReleaseStatusLine(SESSION *session);

// Frees every interval timer of the session.
void ZKIAddinClearTimers(SESSION *session);

}  // extern "C"
