/* Identities: ID files, the ID the process runs under, certifier contexts and registration of
   certifiers, servers and users. An ID file holds a canonical name, an Ed25519 signing key pair,
   an X25519 encryption key pair and the certificate chain that binds the name to the public
   keys; its private keys are encrypted under the ID's password. The file format, the settings
   and the password sources are described in docs/platform.md ("Identities and keys"). Every
   call is thread-safe. */
#ifndef VANTRA_VSECURITY_H
#define VANTRA_VSECURITY_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* Size of a buffer that holds any canonical name and its NUL. */
#define VSEC_NAME_SIZE 256

/* Kinds of ID (REGGetIDInfo VREG_IDINFO_KIND). The certifier kinds are also the `kind` argument
   of REGNewCertifier. */
#define VSEC_IDKIND_USER 1
#define VSEC_IDKIND_ORGANISATION 2 /* organisation certifier: "O=Org", certifies itself */
#define VSEC_IDKIND_UNIT 3         /* organisational-unit certifier: "OU=Unit/O=Org" */
#define VSEC_IDKIND_SERVER 4

/* The platform's password structure: a digest of the password, never the password itself. It
   opens the ID as the password would, so wipe it when done. Filled by SECKFMCreatePassword. */
typedef struct {
    uint32_t tag; /* VSEC_PASSWORD_TAG once filled */
    uint8_t digest[32];
} VSECPASSWORD;

#define VSEC_PASSWORD_TAG 0x31575056u /* "VPW1" */

/* The canonical name of the ID in use ("CN=Srv/O=Org") and a NUL into `buffer` (at least
   VSEC_NAME_SIZE bytes). The ID in use is the file named by the setting "ServerKeyFileName",
   else "KeyFileName"; its name is read from the file's public part (no password needed). A
   process with neither setting answers the setting "ServerName", else "KeyFileOwner",
   canonicalised; such a process can read but not sign. VERR_ID_NO_ID when nothing names an
   identity, VERR_NOEXIST / VERR_ID_BAD_FILE when the named ID file is missing or damaged,
   VERR_NOT_INITIALIZED before the platform is started. `buffer` holds "" after a failure. */
VANTRA_API VSTATUS SECKFMGetUserName(char *buffer);

/* Turns a password (NULL = the empty password) into the password structure. */
VANTRA_API VSTATUS SECKFMCreatePassword(const char *password, VSECPASSWORD *out);

/* Opens a certifier ID file (organisation or unit certifier) for registrations. `idFile`: a path,
   relative paths taken from the data directory. `password`: NULL for an ID without password.
   `logFile` (NULL or "" = none): a text file (relative to the data directory) to which every
   certificate issued through the context appends one line (time, kind, name, expiry; never a
   key). `expiration` (NULL = the default: 2 years for servers and users, 10 years for unit
   certifiers): the expiry of the certificates issued through the context, a stamp with a date
   and a time in the future (else VERR_TIME_INVALID). Outputs (each may be NULL): the
   certifier's canonical name (VSEC_NAME_SIZE bytes), the context handle, VTRUE for a
   hierarchical certifier (always), the ID file's format version. VERR_ID_BAD_PASSWORD for a
   wrong password, VERR_NOEXIST for a missing file, VERR_ID_BAD_FILE for a file that is no ID
   file, VERR_ID_NOT_CERTIFIER for an ID that is not a certifier, VERR_ID_EXPIRED for an expired
   one. */
VANTRA_API VSTATUS SECKFMGetCertifierCtx(const char *idFile, const VSECPASSWORD *password,
                                         const char *logFile, const TIMEDATE *expiration,
                                         char *certifierName, VHANDLE *context, VBOOL *hierarchical,
                                         uint16_t *idFileVersion);

/* Releases a certifier context; its keys are wiped. VERR_INVALID_HANDLE for an unknown one. */
VANTRA_API VSTATUS SECKFMFreeCertifierCtx(VHANDLE context);

/* REGGetIDInfo kinds. Kinds 1-6 give a uint32_t (host order, `size` at least 4); kind 7 gives
   the canonical name and a NUL (at most VSEC_NAME_SIZE bytes). No password is needed. */
#define VREG_IDINFO_VERSION 1   /* the ID file's format version */
#define VREG_IDINFO_KIND 2      /* VSEC_IDKIND_ value */
#define VREG_IDINFO_STRENGTH 3  /* key size in bits (256) */
#define VREG_IDINFO_CERTIFIED 4 /* 1 when certified by another ID, 0 when self-certified */
#define VREG_IDINFO_EXPIRY 5    /* Julian day (TimeExtractJulianDate) of the certificate's expiry */
#define VREG_IDINFO_FLAGS 6     /* VREG_IDFLAG_ bits */
#define VREG_IDINFO_NAME 7      /* the canonical name as text */

#define VREG_IDFLAG_PASSWORD 0x0001  /* created with a non-empty password */
#define VREG_IDFLAG_CERTIFIER 0x0002 /* may certify other IDs */
#define VREG_IDFLAG_HIERARCHICAL 0x0004

/* Reads public information from an ID file (path as in SECKFMGetCertifierCtx). VERR_BAD_PARAM
   for an unknown kind, VERR_BUFFER_SMALL when `size` is too small (the output is untouched). */
VANTRA_API VSTATUS REGGetIDInfo(const char *idFile, uint16_t kind, void *output, uint16_t size);

/* Registration flags. */
#define VREG_CREATE_IDFILE                                                                      \
    0x0001                           /* write the ID file (required: it is the only copy of the \
                                        private keys) */
#define VREG_USA_OR_CANADA 0x0002    /* accepted; keys are the same everywhere */
#define VREG_CREATE_MAILFILE 0x0004  /* accepted; mail files are not created by registration */
#define VREG_CREATE_ADDR 0x0008      /* write the address-book document in "names.vsf" */
#define VREG_OVERWRITE_IDFILE 0x0010 /* replace an existing ID file (else VERR_EXISTS) */
#define VREG_OVERWRITE_ADDR \
    0x0020 /* replace an existing address-book document (else VERR_EXISTS) */
#define VREG_LOCAL_MAILFILE 0x0040    /* accepted */
#define VREG_CREATE_EXPRESS_ID 0x0080 /* accepted */
#define VREG_CREATE_DESKTOP_ID 0x0100 /* accepted */
#define VREG_STORE_ID_IN_NAB 0x0200   /* accepted; the ID is never stored in the address book */

/* Client classes of REGNewServerExtended / REGNewWorkstationExtended (checked, no effect). */
#define VREG_CLASS_LIMITED 0
#define VREG_CLASS_FULL 1
#define VREG_CLASS_DESKTOP 4

/* Mail systems of REGNewWorkstationExtended. */
#define VREG_MAIL_PLATFORM 0
#define VREG_MAIL_INTERNET 1
#define VREG_MAIL_OTHER 2
#define VREG_MAIL_NONE 99

/* The most characters of a location and a comment. */
#define VREG_LOCATION_MAX 128
#define VREG_COMMENT_MAX 512

/* Common rules of the three registrations. `registrationServer`: NULL, "" or this server's
   name (the setting "ServerName") = this machine; any other server gives VERR_DB_NO_SERVER.
   `password`: NULL or "" = no password; fewer than `minPasswordLength` characters gives
   VERR_ID_PASSWORD_SHORT. `idFile`: relative paths are taken from the data directory; the file
   is created exclusively (VERR_EXISTS when it exists, unless VREG_OVERWRITE_IDFILE) with mode
   0600, written atomically. Without VREG_CREATE_IDFILE the call gives VERR_BAD_PARAM. Name
   parts may not hold '/', '=' or '@' (VERR_BAD_NAME). Location and comment: at most
   VREG_LOCATION_MAX and VREG_COMMENT_MAX characters (VERR_BAD_PARAM). Arguments marked
   "reserved" are accepted and not used (pass NULL or 0). */

/* Creates a certifier ID. kind VSEC_IDKIND_ORGANISATION: "O=<organisation>[/C=<country>]",
   certified by itself (`certifierCtx` is not used). kind VSEC_IDKIND_UNIT: "OU=<unit>/" + the
   name of the certifier of `certifierCtx`, certified by it. `country`: NULL, "" or two letters.
   `location`, `comment` and `remark` are accepted (a certifier has no address-book document). */
VANTRA_API VSTATUS REGNewCertifier(VHANDLE certifierCtx, uint16_t kind,
                                   const char *registrationServer, const char *country,
                                   const char *organisation, const char *unit, const char *password,
                                   const char *idFile, const char *location, const char *comment,
                                   const char *reserved11, const char *reserved12,
                                   const char *remark, uint32_t flags, uint32_t reserved15,
                                   uint16_t minPasswordLength, const void *reserved17,
                                   const void *reserved18);

/* Creates a server ID "CN=<serverName>[/OU=<orgUnit>]/" + the certifier's name, certified by the
   certifier of `certifierCtx` (VERR_INVALID_HANDLE when unknown), and with VREG_CREATE_ADDR its
   server document (items "ServerName", "Certificate", "Domain", "Network", "Administrator",
   "ServerTitle", "NetAddress", "Location", "Comment"). `clientClass`: VREG_CLASS_ value. */
VANTRA_API VSTATUS REGNewServerExtended(
    VHANDLE certifierCtx, uint16_t clientClass, const char *registrationServer, const char *orgUnit,
    const char *serverName, const char *password, const char *idFile, const char *location,
    const char *comment, const char *domain, const char *network, const char *administrator,
    const char *serverTitle, const char *netAddress, uint32_t flags, uint16_t minPasswordLength,
    const void *reserved17, const void *reserved18);

/* Creates a user ID "CN=<userName>[/OU=<orgUnit>]/" + the certifier's name, and with
   VREG_CREATE_ADDR its person document (items "FullName", "ShortName", "InternetAddress",
   "MailSystem", "MailServer", "MailFile", "MailAddress", "Location", "Comment", "Certificate").
   `mailSystem`: VREG_MAIL_ value; with VREG_MAIL_NONE the three mail texts are not used.
   `reserved16`, `reserved17`: further registration texts, not used. */
VANTRA_API VSTATUS REGNewWorkstationExtended(
    VHANDLE certifierCtx, uint16_t clientClass, const char *registrationServer, const char *orgUnit,
    const char *userName, const char *shortName, const char *internetAddress, const char *password,
    const char *idFile, const char *location, const char *comment, uint16_t mailSystem,
    const char *mailServer, const char *mailFile, const char *mailAddress, const char *reserved16,
    const char *reserved17, uint32_t flags, uint16_t minPasswordLength, const void *reserved20,
    const void *reserved21);

/* Finds a document of the address book `db` (any open database handle) by name within a name
   space: "$Servers" holds the server documents (form "Server", key item "ServerName"), "$Users"
   the person documents (form "Person", key item "FullName"); name spaces compare without regard
   to case. `name` and the key compare in canonical form without regard to case ("Srv/Org" finds
   "CN=Srv/O=Org"). Gives the note id of the first such document the caller may read in *noteId
   (0 after a failure). VERR_NOT_FOUND (0x404) when there is none, VERR_BAD_PARAM for an unknown
   name space or an empty name, the database's statuses (VERR_ACL_NO_ACCESS). */
VANTRA_API VSTATUS REGFindAddressBookEntry(VHANDLE db, const char *nameSpace, const char *name,
                                           NOTEID *noteId);

/* ---- Note signatures ----
   A signature covers the note's class and its items except the platform's bookkeeping items
   ("$Signature", "$UpdatedBy", "$Revisions" and items whose names start with "$Conflict"): each
   item's flags, name and value with its type word. It is kept in the item "$Signature" (type
   VTYPE_SIGNATURE) together with the signing time and the signer's certificate chain, so it
   survives saving, copying and replication. The layout is described in docs/platform.md ("Note
   signatures"). */

/* The type word of the "$Signature" item's value. */
#define VTYPE_SIGNATURE 0x0008

/* Signs the in-memory note with the ID in use (its private key is opened with the ID's
   password), replacing any earlier signature; the note is stored by the next VSFNoteUpdate.
   VERR_ID_NO_ID when no key-file setting names an ID, VERR_ID_BAD_PASSWORD and the ID file's
   statuses when it cannot be opened. */
VANTRA_API VSTATUS VSFNoteSign(VHANDLE note);

/* Verifies a note's signature. `itemName`: NULL or "" for "$Signature". VNOERROR only when the
   note is signed, unchanged since signing, and the signer's certificate chain was valid at the
   signing time and leads to a trusted certifier (the organisation certifier of the ID in use, or
   an organisation certifier whose own certificate lies in the certificate registry). Outputs
   (each may be NULL; filled only on success, the names "" otherwise): the signing time, the
   signer's canonical name and its certifier's (VSEC_NAME_SIZE bytes each).
   VERR_SIG_NOT_SIGNED for an unsigned note, VERR_ID_BAD_SIGNATURE for a note changed after
   signing (or a signature that is not the chain holder's), VERR_ID_UNTRUSTED for a signer no
   trusted certifier certified, VERR_ID_BAD_CERT / VERR_ID_NAME_SCOPE / VERR_ID_EXPIRED for a
   broken chain, VERR_SIG_DAMAGED / VERR_SIG_VERSION for an unreadable signature item,
   VERR_SIG_FUTURE for a signing time after now. */
VANTRA_API VSTATUS VSFNoteVerifySignature(VHANDLE note, const char *itemName, TIMEDATE *when,
                                          char *signer, char *certifier);

/* Removes the note's signature (every "$Signature" item); an unsigned note is left as it is. */
VANTRA_API VSTATUS VSFNoteUnsign(VHANDLE note);

/* Whether the note carries a signature (a "$Signature" item, checked or not) and whether it is
   sealed (a "$Seal" item, or its sealed items decrypted in memory). Either output may be
   NULL. */
VANTRA_API VSTATUS VSFNoteIsSignedOrSealed(VHANDLE note, VBOOL *isSigned, VBOOL *isSealed);

/* ---- Document encryption ----
   Items carrying the seal flag (VITEM_SEAL) are encrypted together into the item "$Seal" (type
   VTYPE_SEAL): a random per-document key (XChaCha20-Poly1305) encrypts them, and that key is
   sealed to the X25519 key of each recipient. Recipients are the names in the note's items
   "SecretEncryptionKeys" and "PublicEncryptionKeys" (persons or servers whose certificate the
   address book or the certificate registry holds, verified against the ID in use's organisation
   certifier); without any name, the ID in use alone. A note whose sealed items are in the clear
   in memory is sealed again by every VSFNoteUpdate, so an encrypted document is never stored in
   the clear. The data of its file attachments is encrypted at every store with the document's
   attachment key (their "$FILE" items stay readable, so the attachments can be listed; an
   object item with the seal flag stays an item too); VSFNoteExtractFile needs that key. The
   layout is described in docs/platform.md ("Document encryption"). */

#define VTYPE_SEAL 0x0009

/* VSFNoteCopyAndEncrypt flags. */
#define VSEC_ENCRYPT_WITH_KEY_ITEMS 0x0000 /* the caller wrote the key items just before */
#define VSEC_ENCRYPT_NO_KEY_ITEM 0x0001    /* no key item was written */

/* Bytes VSFNoteDecrypt writes to its key buffer. */
#define VSEC_ATTACHMENT_KEY_SIZE 32

/* A new note handle holding an encrypted copy of `note` (same note id and originator id, so the
   next VSFNoteUpdate of the copy stores it over the note). The copy keeps its sealed items in the
   clear in memory and seals them again at every store; VSFNoteIsSignedOrSealed reports it
   sealed. `flags`: VSEC_ENCRYPT_ values (both read the key items; other bits VERR_BAD_PARAM).
   VERR_ID_NO_ID without an ID in use, VERR_ID_CERT_NOT_FOUND / VERR_ID_UNTRUSTED / ... for a
   recipient without a trusted certificate, VERR_SEAL_NO_KEY for a note that is encrypted and
   was not decrypted. The copy carries its attachments' data, which its next store encrypts with
   the new key. Nothing is created after a failure. */
VANTRA_API VSTATUS VSFNoteCopyAndEncrypt(VHANDLE note, uint16_t flags, VHANDLE *copy);

/* Decrypts the note's sealed items in memory with the ID in use's key ("$Seal" gives way to the
   clear items; the note is sealed again when it is stored). `flags` must be 0. `key` (NULL or
   VSEC_ATTACHMENT_KEY_SIZE bytes) receives the document's attachment key, derived from its
   document key. A note already decrypted in memory only gives the key. VERR_SEAL_NOT_SEALED for a
   note that is not encrypted, VERR_ID_NOT_RECIPIENT when the ID in use is not a recipient (the
   note stays sealed), VERR_ID_DECRYPT / VERR_SEAL_DAMAGED / VERR_SEAL_VERSION for a damaged
   "$Seal", and the statuses of opening the ID in use. */
VANTRA_API VSTATUS VSFNoteDecrypt(VHANDLE note, uint16_t flags, void *key);

VANTRA_EXTERN_C_END

#endif
