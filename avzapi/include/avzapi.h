/*
 * The Zelkon API: a flat C interface to Vantra databases.
 *
 * Every thread that calls the library initialises it first (the process once with _ZKInit,
 * every further thread with _ZKInit and ZKINITF_THREAD) and ends it with ZKTerm. Each call
 * returns a status: ZKSUCCESS (0), a library status 0x8000CCNN (ZKFAIL_...) or a platform
 * status (a positive error number). A failed call's status, severity and message text stay
 * readable with ZKErrorFetch until the thread's next call.
 *
 * Three defaults a first program meets (docs/c-programming.md says more):
 *  - Text is KMBCS, the platform's character set, not UTF-8. Every text the library takes or
 *    gives (item values, names, titles, paths) is KMBCS; ASCII is the same in both, any other
 *    character must be translated with ZKTranslate (mode 0: the machine's UTF-8 to KMBCS, 1:
 *    back). An item value given in UTF-8 (ZKItemPut, ZKItemAppendTextList) is refused with
 *    ZKFAIL_BAD_FORMAT, "Text is UTF-8, not KMBCS", and nothing is stored; texts read are KMBCS
 *    and need ZKTranslate mode 1 before they are shown.
 *  - Strict binding is on (ZKDEFAULT_STRICT_BIND): a data document opens bound to the form its
 *    "Form" item names, and only that form's fields can be read or written; a document whose
 *    form the database lacks does not open (ZKFAIL_INVALID_FORM). To read documents as they are
 *    stored, switch it off: ZKSetProperty(ZKSESSION_STRICT_BIND, &zero) before opening the
 *    database, or ZKDatabaseSetProperty(db, ZKDATABASE_STRICT_BIND, &zero) on an open one.
 *  - Design calls that make views and agents sign what they store with the ID in use: the
 *    process needs an ID file (settings KeyFileName or ServerKeyFileName) and its password.
 *
 * Plain C, usable from C and C++.
 */
#ifndef AVZAPI_H
#define AVZAPI_H

#include "zkbase.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A procedure that receives every error of the thread that registered it, inside the failing
 * call: the status, its severity, its message text and the registered user data. Its result is
 * not used. */
typedef uint32_t (*ZKERRORPROC)(ZKSTATUS code, uint32_t severity, const char *text,
                                uint32_t userData);

/* The process's pool of thread sessions: null while the library is not initialised. Its
 * contents belong to the library; callers only test it. */
typedef struct SESSPOOL SESSPOOL;
ZKAPI_EXPORT extern SESSPOOL *pgSessPool;

/* ---- Initialisation and termination ---- */

/* Returns ZKAPI_LIBRARY_VERSION. A non-null `text` (ZKMAXLEN_VERSION bytes) receives the
 * library's version text. Needs no initialisation. */
ZKAPI_EXPORT uint32_t ZKGetAPILibraryVersion(char *text);

/* Initialises the library for the process, or with ZKINITF_THREAD for the calling thread.
 * `version` is the interface version the caller was built for (0x20000 to 0x45100).
 * ZKINITF_NO_KVAPI: the caller has started the platform itself. argc/argv go to the platform's
 * start (an entry "=PATH" names the settings file). Calls are counted per thread; each needs
 * one ZKTerm. Returns ZKSUCCESS, a library status or the platform's status; never records an
 * error. */
ZKAPI_EXPORT ZKSTATUS _ZKInit(uint32_t version, uint32_t flags, int argc, char **argv);

/* Ends one initialisation of the calling thread (ZKTERMF_THREAD) or of the process. The last
 * one closes what the thread's session still holds (ZKTERMF_SAVE_DOCS saves open documents at
 * the end of the process) and ends the platform unless ZKTERMF_NO_KVAPI. With
 * ZKTERMF_ON_LAST_THREAD the process waits until every thread has ended its session. */
ZKAPI_EXPORT ZKSTATUS ZKTerm(uint32_t flags);

/* ---- Errors ---- */

/* Reports `status` as the calling thread's error of the current call. Only the first error of
 * a call is kept and returned; ZKSUCCESS records nothing. The error's text, status, severity
 * and a call of the registered procedure go, in that order, to what the thread registered. */
ZKAPI_EXPORT ZKSTATUS ZKError(ZKSTATUS status);

/* Copies the last call's error (any output may be null; `text` holds ZKMAXLEN_ERROR bytes)
 * and returns the text's length; 0 and cleared outputs when the last call succeeded. */
ZKAPI_EXPORT uint32_t ZKErrorFetch(ZKSTATUS *code, uint32_t *severity, char *text);

/* The severity and text of any status, without disturbing the last error; returns the text's
 * length, 0 when the status has no text. */
ZKAPI_EXPORT uint32_t ZKErrorGetInfo(ZKSTATUS code, uint32_t *severity, char *text);

/* Registers variables that receive every error of the calling thread (any may be null; `text`
 * holds ZKMAXLEN_ERROR bytes). They are cleared now and must stay valid while registered. */
ZKAPI_EXPORT void ZKErrorSetBuffer(ZKSTATUS *code, uint32_t *severity, char *text);

/* Registers the calling thread's error procedure (null for none) and the user data it is
 * given; returns the procedure registered before. */
ZKAPI_EXPORT ZKERRORPROC ZKErrorSetProcedure(ZKERRORPROC procedure, uint32_t userData);

#ifdef __cplusplus
}
#endif

/* Values: date-times, lists and formats. */
#include "zkvalues.h"

/* Core services: properties, settings, international settings, add-in services, translation. */
#include "zkcore.h"

/* Users and certifiers. */
#include "zkuser.h"

/* Servers. */
#include "zkserver.h"

/* Converting values between the value types. */
#include "zkconvert.h"

/* Databases. */
#include "zkdatabase.h"

/* Documents, their items and attachments. */
#include "zkdocument.h"

/* Indexes: views, folders and search results. */
#include "zkindex.h"

/* Design elements. */
#include "zkdesign.h"

/* Access control lists. */
#include "zkacl.h"

/* Mail. */
#include "zkmail.h"

/* Rich text: composites and their records. */
#include "zkcomposite.h"

#endif
