/* Servers, network paths and replication.

   A server is a data directory with a name. This server's name is the settings variable
   "ServerName" (compared in canonical form, DNCanonicalize, without regard to ASCII case). Other
   servers reachable from this machine are named by one settings variable each:
       Server.<name>=<data directory>
   <name> is the server's name in abbreviated or flat form ("Server Two/Org", "Two"; a settings
   name cannot hold '='); the directory is absolute or relative to the settings file's directory.
   The settings variable "Ports" lists the network ports by name, separated by ','; every listed
   port reaches every server. Without "Ports" only the default port (none) exists.

   A network path names a file on a server: "[port!]server!!file", for example
   "CN=Server Two/O=Org!!mail/jo.vsf" or "LAN0!Server Two/Org!!names.vsf". The file part is
   relative to that server's data directory and can never leave it; an empty file part names the
   data directory itself. A path without "!!" is a local path. VSFDbOpen and every call that
   takes a database path accept network paths; a server that is neither this server nor
   configured gives VERR_DB_NO_SERVER. This server's name, or an empty server name, is local.
   Every call is thread-safe. Decisions are described in docs/platform.md ("Servers, network
   paths and replication"). */
#ifndef VANTRA_VSERVER_H
#define VANTRA_VSERVER_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* The separators of a network path: '!' after the port, "!!" after the server. */
#define VNET_PORT_SEPARATOR '!'
#define VNET_SERVER_SEPARATOR "!!"

/* The settings variable prefix naming another server's data directory. */
#define VNET_SERVER_SETTING_PREFIX "Server."

/* ---- Network paths ---- */

/* Builds the network path of `file` on `server` through `port` into `path` (a buffer of
   VMAXPATH bytes): "port!server!!file", or "server!!file" without a port. An empty `file` gives
   the server's data directory ("server!!", the port-qualified server name with a port). Without
   a server (NULL or empty) the result is `file` itself (a local path); a port then gives
   VERR_BAD_PARAM. VERR_BAD_PARAM for a port or server holding '!', VERR_BUFFER_SMALL (and "")
   when the result does not fit. `port` and `file` may be NULL (empty). */
VANTRA_API VSTATUS OSPathNetConstruct(const char *port, const char *server, const char *file,
                                      char *path);

/* Splits a network path into port, server and file (each output a buffer of VMAXPATH bytes, or
   NULL when not wanted). A path without "!!" gives an empty port and server and the whole path
   as the file. VERR_BAD_PARAM for a path whose server part is empty after a port ("port!!!x"),
   VERR_BUFFER_SMALL when a part does not fit (every output is then ""). */
VANTRA_API VSTATUS OSPathNetParse(const char *path, char *port, char *server, char *file);

/* ---- Servers ---- */

/* A new text list (vlist.h, no prefix; the caller frees it) of the servers known through `port`
   (NULL or empty: the default port): the canonical names of the configured servers in settings
   order, then the servers of the Server documents in this server's address book ("names.vsf")
   that no setting names; this server and repeated names are left out. VERR_NS_NO_PORT for a port
   that is not listed in "Ports". */
VANTRA_API VSTATUS NSGetServerList(const char *port, VHANDLE *list);

/* 0 when the server (this server included) can be reached: its data directory exists and can be
   read and searched. VERR_DB_NO_SERVER for a server that is not known, VERR_NS_NO_PORT for an
   unknown port, VERR_NS_UNREACHABLE when the directory cannot be used. `address` is accepted
   and not used (servers are found by name). */
VANTRA_API VSTATUS NSPingServer(const char *server, const char *port, const char *address);

/* ---- Replication ---- */

/* ReplicateWithServer options. With neither RECEIVE nor SEND the call does nothing and gives
   VERR_BAD_PARAM. Without a list of databases, ALL_DATABASES picks every ".vsf" and
   ALL_TEMPLATES every ".vtf" database file below this server's data directory (neither bit: both).
   The priority bits replicate only databases whose replication priority (DBREPLICAINFO flags bits
   14-15) is at least medium (0x4000) or high (0x8000). */
#define VREPL_RECEIVE 0x0001       /* copy the server's changes here */
#define VREPL_SEND 0x0002          /* copy this server's changes to the server */
#define VREPL_ALL_DATABASES 0x0004 /* every database (".vsf") */
#define VREPL_DISCONNECT 0x0040    /* accepted (no connection is kept) */
#define VREPL_ALL_TEMPLATES 0x0400 /* every template (".vtf") */
#define VREPL_ALL_FILES 0x0404
#define VREPL_PRIORITY_MEDIUM 0x4000
#define VREPL_PRIORITY_HIGH 0x8000

/* Replication statistics: twenty 32-bit words (80 bytes), host order. "Received" counts what came
   from the other replica, "sent" what went to it. A note is "added" when the receiving replica
   did not have it, "updated" when a newer version replaced its own, "deleted" when a deletion
   stub was written; "bytes" counts item tables and attachment data copied; "failed" counts notes
   that could not be stored (their changes are tried again by the next replication). */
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
    uint32_t databases;         /* database pairs replicated */
    uint32_t databasesSkipped;  /* no replica on the server, disabled or below the priority */
    uint32_t databasesFailed;   /* pairs that ended with an error */
    uint32_t reserved[6];       /* 0 */
    uint16_t lastError;         /* the last error met (0: none) */
    uint16_t lastErrorReserved; /* 0 */
} VREPLSTATS;

VANTRA_CHECK_SIZE(VREPLSTATS, 80);

/* Replicates databases of this server with their replicas (same replica id) on `server` through
   `port` (NULL: the default port). `count` databases are named by `paths` (local paths, relative
   to this server's data directory or absolute); with `count` 0 every database picked by the
   options. A database without a replica on the server is passed over (counted as skipped when it
   was picked by the options, an error when it was named). Notes are merged by universal id: the
   higher sequence number wins, then the later sequence time (two saves of the same moment: the
   content decides, alike on every replica); deletion stubs travel like notes;
   items, note flags, originator ids and attachment data are copied byte for byte (an attachment
   whose random object id another note of the replica already holds gets a new id). Each direction
   of each pair remembers how far it has copied, so a second replication copies nothing new.
   `stats` (may be NULL) is zeroed first. The result is VNOERROR or the last error met (also in
   stats->lastError); pairs after a failing pair are still replicated. VERR_NS_LOCAL_SERVER for
   this server itself (or no server), VERR_DB_NO_SERVER for an unknown server. */
VANTRA_API VSTATUS ReplicateWithServer(const char *port, const char *server, uint16_t options,
                                       uint16_t count, const char *const *paths, VREPLSTATS *stats);

/* VSFDbCreateAndCopy flags. */
#define VDB_CREATECOPY_REPLICA 0x0001 /* the new database takes the source's replica id */
#define VDB_CREATECOPY_ENCRYPT 0x0002 /* the new database is encrypted (strong) for the ID in use */

/* Creates the database `destination` (a local or network path; not over an existing file:
   VERR_EXISTS) of the source's database class, gives it the information text of `source` (a
   local or network path) and copies into it the notes of `source` whose class is in
   `noteClassMask`, with their originator ids and attachment data. With VDB_CREATECOPY_REPLICA it
   also takes the source's replication settings, replica id included, so it is a replica that a
   later replication completes (0x7FFE: every class but documents, which replication then
   brings). `reserved` is 0 (not used). On success *db is the new database's open handle (the
   caller closes it); on failure the new database is deleted again. */
VANTRA_API VSTATUS VSFDbCreateAndCopy(const char *source, const char *destination,
                                      uint16_t noteClassMask, uint16_t reserved, uint32_t flags,
                                      VHANDLE *db);

/* ---- Server consoles ----
   Every running server host (vserver) answers console commands on a Unix-domain socket in its
   server area ("<data directory>/vserver/console", mode 0600). Only processes of the user the
   server runs as, or root, are answered (the peer's credentials are checked on every
   connection); the caller checks the same of the server. Commands (keywords in any case):
       show tasks         the running add-in tasks and their status lines
       tell TASK quit     asks the task TASK (program name or process id) to stop ("exit" too)
   Described in docs/platform.md ("Server consoles"). */

/* The longest console command, in bytes. */
#define VCONSOLE_COMMAND_MAX 1024

/* Sends `command` to the console of `server` (this server's own name, or an empty name, is this
   machine's server; other servers are found through their "Server.<name>" settings) and gives
   the reply text in a new memory block (*reply; the caller frees it): the text and a NUL, so the
   block's size is the text's length + 1. VERR_BAD_PARAM for a missing or empty command, one
   longer than VCONSOLE_COMMAND_MAX or holding a control character; VERR_DB_NO_SERVER for an
   unknown server; VERR_NS_UNREACHABLE when the server is not running; VERR_CONSOLE_REFUSED when
   the server runs as another user; VERR_CONSOLE_UNKNOWN for a command the console does not know;
   VERR_CONSOLE_NO_TASK when "tell" finds no such task; VERR_CONSOLE_REPLY for a damaged or late
   reply. *reply is 0 after a failure. */
VANTRA_API VSTATUS VSFRemoteConsole(const char *server, const char *command, VHANDLE *reply);

VANTRA_EXTERN_C_END

#endif
