/*
 * Zelkon API servers: the servers the platform knows, a few properties of a server, names
 * qualified by a network port, console commands and replication.
 *
 * A server name that is null, empty or the session's local-server name (ZKSESSION_LOCAL_SERVER,
 * compared without regard to case) means this machine, which the console and replication calls
 * refuse with ZKFAIL_LOCAL_SERVER. Every call works on the calling thread's session and reports
 * failures through ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKSERVER_H
#define ZKSERVER_H

#include <stdint.h>

#include "zkbase.h" /* ZKSTATUS, ZKAPI_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* ZKServerGetProperty codes. */
#define ZKSERVER_AVAILABLE 1    /* 32-bit: 1 when the server's top data directory opens */
#define ZKSERVER_REPLY_LENGTH 2 /* 32-bit: length of the console reply kept for this server */
#define ZKSERVER_REPLY_TEXT 3   /* text: that reply (the buffer holds its length + 1) */
#define ZKSERVER_PORT 4         /* text: the port of a port-qualified name (33 bytes) */
#define ZKSERVER_BUILD 5        /* 32-bit: the platform build number */

/* Replication priorities (ZKServerReplicate). */
#define ZKREPLPRIORITY_NONE 0
#define ZKREPLPRIORITY_MEDIUM 1
#define ZKREPLPRIORITY_HIGH 2

/* Replication statistics: the platform's twenty 32-bit counters, the last error widened to
 * 32 bits. */
typedef struct {
    uint32_t receivedAdded;
    uint32_t receivedUpdated;
    uint32_t receivedDeleted;
    uint32_t receivedBytes;
    uint32_t receivedFailed;
    uint32_t sentAdded;
    uint32_t sentUpdated;
    uint32_t sentDeleted;
    uint32_t sentBytes;
    uint32_t sentFailed;
    uint32_t databases;
    uint32_t databasesSkipped;
    uint32_t databasesFailed;
    uint32_t reserved[6];
    uint32_t lastError; /* the platform's last error (0: none) */
} ZKREPLSTATS;

ZKAPI_CHECK_SIZE(ZKREPLSTATS, 80);

/* Walks the servers the platform knows (through every port of the setting "Ports", each name
 * once), the local-server name first when the session has one. `mode`: ZKLIST_ (ZKLIST_FIRST
 * builds the list anew). `serverName` holds ZKMAXLEN_SERVER_NAME bytes. */
ZKAPI_EXPORT ZKSTATUS ZKServerList(uint32_t mode, char *serverName);

/* A property of a server (ZKSERVER_ codes). */
ZKAPI_EXPORT ZKSTATUS ZKServerGetProperty(const char *server, uint32_t code, void *value);

/* The name of `server` qualified by `port` (`out`: ZKMAXLEN_FILEPATH bytes), usable wherever a
 * server name is taken. */
ZKAPI_EXPORT ZKSTATUS ZKServerSetPort(const char *server, const char *port, char *out);

/* Sends a console command to a remote server; its reply is kept in the session for
 * ZKSERVER_REPLY_LENGTH and ZKSERVER_REPLY_TEXT. */
ZKAPI_EXPORT ZKSTATUS ZKServerExecute(const char *server, const char *command);

/* Replicates with a remote server. `flags`: ZKREPLF_ (one of RECEIVE and SEND at least);
 * `priority`: ZKREPLPRIORITY_; `count` databases named by `paths` (0: all databases and
 * templates). `stats` (may be null) receives the statistics. */
ZKAPI_EXPORT ZKSTATUS ZKServerReplicate(const char *server, uint32_t flags, uint32_t priority,
                                        uint32_t count, const char *const *paths,
                                        ZKREPLSTATS *stats);

#include "zkpackoff.h"

#ifdef __cplusplus
}
#endif

#endif
