/*
 * Zelkon API users and certifiers: information from ID files, the session's certifier,
 * registering certifiers, servers and workstations, and converting hierarchical names between
 * their canonical form (CN=a/OU=b/O=c) and their abbreviated form (a/b/c).
 *
 * Every call works on the calling thread's session and reports failures through ZKError.
 * Plain C, usable from C and C++.
 */
#ifndef ZKUSER_H
#define ZKUSER_H

#include <stdint.h>

#include "zkbase.h"   /* ZKSTATUS, ZKAPI_EXPORT */
#include "zkvalues.h" /* ZKDATETIME */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* A registration, filled by the caller. Empty texts count as absent. Callers built for an
 * interface version below 0x40000 pass the older layout without the fifth and sixth texts. */
typedef struct {
    const char *registrationServer; /* null, "" or the local-server name: this machine */
    const char *orgUnit;            /* for a new certifier the organisation or unit it certifies */
    const char *password;           /* at most ZKMAXLEN_USER_PASSWORD characters */
    const char *idFile;             /* the ID file to write */
    const char *text5;              /* passed to the workstation registration only */
    const char *text6;              /* passed to the server and workstation registrations */
    const char *location;           /* at most ZKMAXLEN_USER_LOCATION characters */
    const char *comment;            /* at most ZKMAXLEN_USER_COMMENT characters */
    uint32_t flags;                 /* ZKREGF_ bits (the low ten are used) */
    uint32_t minPasswordLength;     /* below 32 */
} USERREG;

/* The parts of a hierarchical name (ZKUserConvertName). Texts point into the parsed name, are
 * not terminated and stay valid as long as that name; absent parts have length 0. */
typedef struct {
    uint32_t flags; /* ZKCANONF_ bits */
    uint32_t countryLength;
    const char *country;
    uint32_t orgLength;
    const char *org;
    uint32_t orgUnitLength[ZKMAX_ORG_UNIT]; /* [0] is the unit nearest the common name */
    const char *orgUnit[ZKMAX_ORG_UNIT];
    uint32_t commonNameLength;
    const char *commonName;
    uint32_t domainLength;
    const char *domain;
} ZKNAMEPARTS;

/* ZKUserConvertName modes. */
#define ZKUSERCONVERT_ABBREVIATE 0
#define ZKUSERCONVERT_CANONICALIZE 1

/* Information from an ID file: codes 1 to 6 give a 32-bit value (1 file version, 2 kind,
 * 3 key strength, 4 certified by another ID, 5 expiry as a Julian day, 6 ID flags); code 7 the
 * name held in the ID as text (ZKMAXLEN_USER_NAME bytes). */
ZKAPI_EXPORT ZKSTATUS ZKUserGetProperty(const char *idFile, uint32_t code, void *value);

/* Chooses the certifier ID that later registrations of this session are signed with; a null or
 * empty file forgets the session's certifier. `expiration` (may be null): the expiry of the
 * certificates issued. `logFile` (null or empty: none). Outputs (each may be null): the
 * certifier's name (ZKMAXLEN_USER_NAME bytes; abbreviated under ZKSESSION_ABBREVIATE_NAMES),
 * 1 for a hierarchical certifier, the ID file's version. */
ZKAPI_EXPORT ZKSTATUS ZKUserSetCertifier(const char *certifierFile, const char *password,
                                         const ZKDATETIME *expiration, const char *logFile,
                                         char *certifierName, uint32_t *hierarchical,
                                         uint32_t *idFileVersion);

/* Registers a certifier: kind 0 a new organisation (named by reg->orgUnit), kind 1 a new
 * organisational unit certified by the session's certifier. `country` and `remark` are handed
 * to the platform (a two-letter country of the organisation, a remark). */
ZKAPI_EXPORT ZKSTATUS ZKUserRegisterCertifier(const USERREG *reg, uint32_t kind,
                                              const char *country, const char *remark);

/* Registers a server certified by the session's certifier. kind 0 to 2 (full, limited,
 * desktop client class); `serverName` and `domain` are required; `network`, `administrator`
 * and `serverTitle` optional. */
ZKAPI_EXPORT ZKSTATUS ZKUserRegisterServer(const USERREG *reg, uint32_t kind,
                                           const char *serverName, const char *domain,
                                           const char *network, const char *administrator,
                                           const char *serverTitle);

/* Registers a user certified by the session's certifier. kind 0 to 2 as above; `userName`
 * required; `shortName` (null: empty) and `internetAddress`; mailKind 0 to 3 (3: no mail, the
 * three mail texts are not used) with `mailServer`, `mailFile` and `mailAddress`. */
ZKAPI_EXPORT ZKSTATUS ZKUserRegisterWorkstation(const USERREG *reg, uint32_t kind,
                                                const char *userName, const char *shortName,
                                                const char *internetAddress, uint32_t mailKind,
                                                const char *mailServer, const char *mailFile,
                                                const char *mailAddress);

/* Converts a name: mode 0 abbreviates (`out` optional), mode 1 canonicalises with the template
 * (null or empty: none; `out` required). `out` holds ZKMAXLEN_USER_NAME bytes (255 characters
 * and a NUL). `parts` (optional) receives the parts of the canonical result (mode 1) or of the
 * given name (mode 0). */
ZKAPI_EXPORT ZKSTATUS ZKUserConvertName(uint32_t mode, const char *name, const char *templ,
                                        char *out, ZKNAMEPARTS *parts);

#include "zkpackoff.h"

#ifdef __cplusplus
}
#endif

#endif
