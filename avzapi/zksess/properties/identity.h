// What the session properties need to know of the ID in use (codes 10 and 13).
#pragma once

#include <cstdint>

#include "zksess/session.h"

extern "C" {

// The name of the ID in use as property 10 gives it (without component labels while property
// 4 is on) into `name` (ZKMAXLEN_USER_NAME bytes). Returns 0, or the status to report with
// `name` left empty.
uint32_t ZKIPropertyUserName(SESSION *session, char *name);

// Property 13: *isServer becomes 1 when the ID in use names a server whose top data directory
// can be opened, else stays 0. Returns 0, or the status of reading the ID's name.
uint32_t ZKIPropertyServerId(SESSION *session, uint32_t *isServer);

}  // extern "C"
