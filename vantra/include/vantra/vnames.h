/* Distinguished (hierarchical) names. The canonical form labels every component:
   "CN=Ann Lee/OU=Sales/O=Org1/C=DE" (common name, up to four organisational units from the
   lowest to the highest, organisation, country); the abbreviated form drops the labels:
   "Ann Lee/Sales/Org1/DE". A name may end in "@domain". Rules in docs/platform.md ("Names").
   Every call is thread-safe. */
#ifndef VANTRA_VNAMES_H
#define VANTRA_VNAMES_H

#include "vantra/vtypes.h"

VANTRA_EXTERN_C_BEGIN

/* The most organisational units a name may have. */
#define VDN_MAX_ORG_UNITS 4

/* VDNCOMPONENTS flags. */
#define VDNF_NONSTANDARD 0x01    /* never set: names the platform cannot read are refused */
#define VDNF_NONDISTING 0x02     /* a flat name: no hierarchy (no "/", no label) */
#define VDNF_FOREIGN 0x04        /* the name carries a domain ("@domain") */
#define VDNF_CN_OU_RELATIVE 0x08 /* given abbreviated: components were placed by position */
#define VDNF_O_C_RELATIVE 0x10   /* the organisation (and country, units) came from the template */

/* The components of a parsed name. Every text points into the name (or the template) handed to
   DNParse, is not terminated and is valid as long as that text is; absent parts have length 0
   and a NULL pointer. Field order and widths are fixed; pointers are pointer-sized, so the
   record is 108 bytes on 32-bit hosts and sizeof(VDNCOMPONENTS) elsewhere. */
typedef struct {
    uint32_t flags; /* VDNF_ bits */
    uint32_t countryLength;
    const char *country;
    uint32_t orgLength;
    const char *org;
    uint32_t orgUnitLength[VDN_MAX_ORG_UNITS]; /* [0] is the unit nearest the common name */
    const char *orgUnit[VDN_MAX_ORG_UNITS];
    uint32_t commonNameLength;
    const char *commonName;
    uint32_t domainLength;
    const char *domain;
    uint32_t reserved[10]; /* zero */
} VDNCOMPONENTS;

/* Gives the canonical form of `name` ("Srv/Org" -> "CN=Srv/O=Org"). A canonical name passes with
   its labels in upper case; a name without "/" passes unchanged unless a template is given.
   `templ` (NULL or "" = none) supplies the organisational part of a name that has none. `flags`
   is reserved (0). The result and a NUL go to `out` (`outSize` bytes, NUL included);
   `outLength` (may be NULL) receives its length. VERR_BAD_NAME for a malformed name,
   VERR_BUFFER_SMALL when the result does not fit (then `out` holds "" if outSize > 0),
   VERR_BAD_PARAM for NULL name or out. */
VANTRA_API VSTATUS DNCanonicalize(uint32_t flags, const char *templ, const char *name, char *out,
                                  uint16_t outSize, uint16_t *outLength);

/* Gives the abbreviated form of `name` ("CN=Ann Lee/OU=Sales/O=Org1" -> "Ann Lee/Sales/Org1"):
   the canonical form (with the template as in DNCanonicalize) without its labels. Output and
   errors as DNCanonicalize. */
VANTRA_API VSTATUS DNAbbreviate(uint32_t flags, const char *templ, const char *name, char *out,
                                uint16_t outSize, uint16_t *outLength);

/* Splits `name` (canonical or abbreviated) into its components, completed from `templ` as in
   DNCanonicalize. `size` is the size of *out; less than sizeof(VDNCOMPONENTS) gives
   VERR_BUFFER_SMALL. VERR_BAD_NAME for a malformed name (then *out is zeroed). */
VANTRA_API VSTATUS DNParse(uint32_t flags, const char *templ, const char *name, VDNCOMPONENTS *out,
                           uint16_t size);

/* Looks names up in the address books of this machine (the setting Names, else "names.vsf"),
   each in turn. Each name space is a view of every book; a name matches the entries whose first
   sorted column equals it, letter case aside. `nameSpaces`, `names` and `items` each hold their count of
   NUL-terminated texts one after another. `server` must be empty, NULL or this server's name.
   `flags` must be 0. Gives in *result a new memory handle (the caller frees it) holding, in host
   order: the name count (u16); per name, in order, the number of matches over all books and name
   spaces (u16), and per match, for each item asked for in order, its type word (0 when the entry has no
   such item), its value length (u16) and its value (canonical, as stored).
   Fails:   VERR_BAD_PARAM (no output, a count without its texts, flags), VERR_DB_NO_SERVER for
            another server, VERR_NOT_FOUND (0x404) for a name space that is no view of the book,
            VERR_NOEXIST when an address book is missing. *result is 0 after a failure. */
VANTRA_API VSTATUS NAMELookup(const char *server, uint32_t flags, uint16_t nameSpaceCount,
                              const char *nameSpaces, uint16_t nameCount, const char *names,
                              uint16_t itemCount, const char *items, VHANDLE *result);

VANTRA_EXTERN_C_END

#endif
