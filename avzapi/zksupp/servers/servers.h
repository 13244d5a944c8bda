// The server unit's routines for the rest of the library.
#pragma once

#include <cstdint>

#include "vantra/vtypes.h"
#include "zksess/session.h"

extern "C" {

// A new platform text list of the servers known through every port of the setting "Ports"
// (or the default port without it), each name once at its first place (compared without regard
// to case); an empty list when none is known. ZKFAIL_OUT_OF_MEMORY (and *list 0) when memory ran
// out on the way, rather than a list that misses servers.
uint32_t ZKIServerListCreate(VHANDLE *list);

// Each name of the text list stays once, at its first place: every later entry of the same
// length that equals it without regard to case is removed.
void ZKIServerListRemoveDuplicates(VHANDLE list);

// The network path of `path` on `server` through `port` (null: the default) into `out`
// (ZKMAXLEN_FILEPATH bytes): a server name holding "!" is already the platform's complete server
// prefix and is joined with the path unchanged; other names are canonicalised first (left as
// they are when that fails). Returns 0, ZKFAIL_OVERFLOW when the path does not fit, or the
// platform's error number.
uint32_t ZKIServerNetPath(const char *port, const char *server, const char *path, char *out);

// Frees the session's server list (session state kind 2).
void ZKIServerClearList(SESSION *session);

// Frees the kept console reply and its server name (session end).
void ZKIServerReleaseReply(SESSION *session);

}  // extern "C"
