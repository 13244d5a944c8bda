// A position in a private copy of a platform text list, kept by a listing in progress (the
// session's server list, a database's design and access lists).
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"

struct TEXTLISTCURSOR {
    VHANDLE listHandle;    // the platform's list; 0 once it is copied
    void *list;            // the private copy
    uint16_t count;        // entries of the copy
    uint16_t position;     // entries consumed so far; 0 = before the first
    uint16_t *nextLength;  // into the copy's lengths
    const char *nextText;  // into the copy's texts
};
