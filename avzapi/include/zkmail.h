/*
 * Zelkon API mail: composing a message as a document of an open database and sending it.
 *
 * A message made by ZKMailCreate is an ordinary open document: the caller may add items, sends it
 * with ZKMailSend and closes it with ZKDocumentClose, which saves it where it was made unless told
 * to discard it. The sender named in "From" is always the ID in use. Recipients are names
 * separated by any of the list separators the session's format accepts.
 *
 * Every call reports its failure through ZKError. Plain C, usable from C and C++.
 */
#ifndef ZKMAIL_H
#define ZKMAIL_H

#include <stdint.h>

#include "zkbase.h" /* ZKSTATUS, ZKHANDLE, ZKAPI_EXPORT */

#ifdef __cplusplus
extern "C" {
#endif

#include "zkpackon.h"

/* What a new message holds; empty texts count as absent. */
typedef struct {
    const char *sendTo;      /* the recipients */
    const char *copyTo;      /* recipients of copies */
    const char *blindCopyTo; /* recipients of copies the other recipients never learn of */
    const char *subject;
    const char *body;        /* the text of the body, unless bodyComposite is given */
    ZKHANDLE bodyComposite;  /* a composite (0: none) written as the body */
    uint32_t importance;     /* 0 normal, 1 low, 2 high */
    uint32_t deliveryReport; /* 0 basic, 1 none, 2 confirm, 3 trace (callers from 0x40000) */
    uint32_t returnReceipt;  /* not 0: ask for one */
} ZKMAIL;

#include "zkpackoff.h"

/* Makes a message in `database` and gives out its document handle in `message` (0 after a
 * failure). `kind`: 0 a new memo from `mail`, or with a `source` document a copy of it (without
 * its routing items and its signature); 1 a forward of `source`, whose body is the source
 * document shown through its form; 2 a reply to the sender of `source`; 3 a reply to all whom
 * `source` names in its send-to and copy-to, but the ID in use (its blind copies are never made
 * known to the others). A reply's subject is "Re: " and the source's subject.
 * `mail` may be null for a copy and a forward.
 * Fails:   ZKFAIL_NULL_PARAMETER, ZKFAIL_INVALID_DATABASE, ZKFAIL_INVALID_DOCUMENT,
 *          ZKFAIL_ILLEGAL_ENUM (kind, importance or report out of range), ZKFAIL_DATA_UNAVAIL (no
 *          source or record for the kind), ZKFAIL_NO_RECIPIENT (nobody to send to),
 *          ZKFAIL_FORM_UNAVAIL (a forward of a document not bound to its form), a platform
 *          status. No document is left after a failure. */
ZKAPI_EXPORT ZKSTATUS ZKMailCreate(ZKHANDLE database, ZKHANDLE source, const ZKMAIL *mail,
                                   uint32_t kind, ZKHANDLE *message);

/* Sends the message: its "Recipients", "From" (the ID in use) and "PostedDate" are written, and a
 * copy is deposited in the outgoing mail database "mail.box" of the server the setting
 * "MailServer" names, or (ZKMAILF_LOCAL, or without that setting) given to this machine's router.
 * ZKMAILF_SAVE_MAIL first stores a copy in the mail file the setting "MailFile" names; when that
 * fails the message is not sent (a failure always means not sent); ZKMAILF_EMBED_FORM first stores the form "Form" names in the message. The message stays open
 * and is not saved. With the session's keep-mail-databases option the mail file and "mail.box"
 * stay open for the next message.
 * Fails:   ZKFAIL_INVALID_DOCUMENT, ZKFAIL_NO_RECIPIENT, ZKFAIL_FORM_UNAVAIL (no "Form" to embed),
 *          ZKFAIL_INVALID_DATABASE (no "MailFile" setting), a platform status. */
ZKAPI_EXPORT ZKSTATUS ZKMailSend(ZKHANDLE message, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
