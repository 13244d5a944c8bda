// The user unit's routines for the rest of the library: name conversion without the call
// frame, the names the library gives out, and the session's certifier at session end.
#pragma once

#include <cstdint>

#include "zksess/session.h"
#include "zkuser.h"

extern "C" {

// ZKUserConvertName without the frame: returns 0 or the status to report (a platform failure
// as its error number). `out`, when given, holds ZKMAXLEN_USER_NAME bytes.
uint32_t ZKIUserConvertName(uint32_t mode, const char *name, const char *templ, char *out,
                            ZKNAMEPARTS *parts);

// Copies `name` into `out` (at least as large as the name), without component labels while the
// session's abbreviate-names option (property 4) is on: "CN=Srv/O=Org" becomes "Srv/Org"; a
// part without "=" is copied as it is.
void _FormatUsername(SESSION *session, const char *name, char *out);

// True for a null or empty name and for the session's local-server name (any case, compared
// also in canonical form).
bool ZKIIsLocalServer(const SESSION *session, const char *server);

// Releases the session's certifier context (at session end).
void ZKIUserReleaseCertifier(SESSION *session);

}  // extern "C"
