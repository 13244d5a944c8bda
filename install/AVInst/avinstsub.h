/*
 * Installer operations: local replicas of a server's transaction database and its template,
 * a new replica identity for a database, a whole-database copy, signing a database's design and
 * the names the installer asks for. The caller starts the library (and with it the platform)
 * before calling any of them and ends it afterwards; each operation opens and closes everything
 * it uses within the call and keeps nothing between calls. Not for several threads at once.
 */
#ifndef AVINST_AVINSTSUB_H
#define AVINST_AVINSTSUB_H

#ifdef __cplusplus
extern "C" {
#endif

/* The room an output buffer of GetIconDirectory and GetServerName must have (255 characters and
   a NUL). A longer value is refused, never cut. */
#define AVINST_TEXT_SIZE 256

/* The transaction database's template, made locally under this name by SetReplicaID. */
#define AVINST_TEMPLATE_NAME "avmtrans.vtf"

/* Results of SetReplicaID and GetIconDirectory (0 = done). */
#define AVINST_NO_LIBRARY (-2)         /* the library could not be started (installer DLL) */
#define AVINST_NOT_ON_SERVER (-3)      /* database missing or there more than once; no template */
#define AVINST_NO_LOCAL_REPLICA (-4)   /* no network path, or a local replica failed */
#define AVINST_SERVER_UNREACHABLE (-5) /* the server cannot be reached */
#define AVINST_NO_ADDRESS_BOOK (-3)    /* GetIconDirectory: the address book cannot be opened */
#define AVINST_NO_INDEX (-4)           /* no index on the address book */
#define AVINST_NO_LOOKUP_VIEW (-5)     /* no view "$ServersLookup" */
#define AVINST_VIEW_NOT_OPENED (-6)    /* the view cannot be opened in the index */
#define AVINST_KEY_SEARCH_FAILED (-7)  /* no entry for the server name */
#define AVINST_NO_ENTRY (-8)           /* no entry at the search position */
#define AVINST_ENTRY_NOT_OPENED (-9)   /* the entry's document cannot be opened */
#define AVINST_NO_SERVER_NAME (-10)    /* its "ServerName" cannot be read (or is too long) */
#define AVINST_NO_SERVER_ENTRY (-11)   /* no server document in the name space "$Servers" */
#define AVINST_SERVER_DOC_NOT_OPENED (-12) /* the server document cannot be opened */
#define AVINST_NO_ICON_DIRECTORY (-13)     /* its "HTTP_IconsDir" cannot be read (or is too long) */
#define AVINST_ICON_SERVER_UNREACHABLE (-15) /* installer DLL: the server cannot be reached */

/* Gives the database at `dbname` a new replica identity, that of a database created for the
   purpose in the data directory and deleted again. Returns 0, the first failing platform status,
   or an errno value when no name could be made for the temporary database. */
int CreateNewReplicaID(const char *dbname);

/* Creates (over any database there) the database `dest` and copies into it every note and the
   access control list of `src`. Returns 0 or the first failing platform status. */
int CopyAllDadid(const char *src, const char *dest);

/* Finds on `szServerName` the database whose file name is `szVsfName` (the transaction
   database) and the template "avmtrans.vtf", and makes local replicas of both holding every note
   but the documents: the template as "avmtrans.vtf" (an older local one is deleted first), the
   database as `szLocalTrans`. Returns 0 or AVINST_NOT_ON_SERVER, AVINST_NO_LOCAL_REPLICA,
   AVINST_SERVER_UNREACHABLE. */
int SetReplicaID(const char *szServerName, const char *szLocalTrans, const char *szVsfName);

/* Writes the icon directory ("HTTP_IconsDir" of the server document) of `szServerName`, found
   through the first address book that the setting "NAMES" names ("names.vsf" when unset), into
   `szIconPath` (AVINST_TEXT_SIZE bytes). Returns 0 or one of the GetIconDirectory results above. */
int GetIconDirectory(const char *szServerName, char *szIconPath);

/* Signs every design note of `dbname` and its about and using notes with the ID in use. On a
   failure writes "Error: <dbname>" and the status's text to standard output. Returns 0 or the
   first failing platform status. */
int SignDB(const char *dbname);

/* Writes the name of the ID in use into `server_name` (AVINST_TEXT_SIZE bytes); returns the
   platform status. */
int GetServerName(char *server_name);

/* The value of the library's public constant `name` (`arg` is not used). errno tells the
   outcome: 0 for a constant with a value, ENOENT for a name of the list that stands for no
   number, EINVAL for any other name; the value is 0 then. */
double constant(const char *name, int arg);

#ifdef __cplusplus
}
#endif

#endif /* AVINST_AVINSTSUB_H */
